-- Run once per database (and in template1, for the databases created later) by a
-- superuser, after the roles exist (docs/SERVER.md): functions and catalog views that every
-- role may use by default and that no client statement may reach, and the limits of the
-- role of client statements. The server itself uses none of them.
-- Signalling backends: the role of client statements could end or cancel the other
-- sessions' client connections, which share it.
REVOKE EXECUTE ON FUNCTION pg_catalog.pg_terminate_backend(integer, bigint) FROM PUBLIC;
REVOKE EXECUTE ON FUNCTION pg_catalog.pg_cancel_backend(integer) FROM PUBLIC;
-- Writing large objects (also undone by the server's rollback of every client statement).
REVOKE EXECUTE ON FUNCTION pg_catalog.lo_from_bytea(oid, bytea) FROM PUBLIC;
REVOKE EXECUTE ON FUNCTION pg_catalog.lo_create(oid) FROM PUBLIC;
REVOKE EXECUTE ON FUNCTION pg_catalog.lo_creat(integer) FROM PUBLIC;
REVOKE EXECUTE ON FUNCTION pg_catalog.lo_put(oid, bigint, bytea) FROM PUBLIC;
REVOKE EXECUTE ON FUNCTION pg_catalog.lo_unlink(oid) FROM PUBLIC;
-- Advisory locks, every one of them (session and transaction, exclusive and shared, try
-- and wait, every signature): session locks outlive the rolled-back statement, and a
-- million of either kind fill the lock table that every backend of the cluster shares.
-- What else a client statement must not learn: other sessions (their statements,
-- addresses, locks, waits), the server's settings, the cluster's statistics and
-- replication.
DO $$
DECLARE
    f regprocedure;
    r regclass;
BEGIN
    FOR f IN
        SELECT p.oid::regprocedure FROM pg_catalog.pg_proc p
         WHERE p.pronamespace = 'pg_catalog'::regnamespace
           AND (p.proname LIKE 'pg\_%advisory\_%'
                OR p.proname LIKE 'pg\_stat\_get\_%'
                OR p.proname IN ('pg_lock_status', 'pg_blocking_pids', 'pg_safe_snapshot_blocking_pids',
                                 'pg_isolation_test_session_is_blocked', 'pg_show_all_settings', 'current_setting',
                                 'pg_settings_get_flags', 'pg_show_all_file_settings', 'pg_postmaster_start_time',
                                 'pg_conf_load_time', 'inet_server_addr', 'inet_server_port', 'pg_current_logfile',
                                 'pg_tablespace_location', 'pg_database_size', 'pg_tablespace_size',
                                 'pg_get_replication_slots', 'pg_prepared_xact'))
    LOOP
        EXECUTE format('REVOKE EXECUTE ON FUNCTION %s FROM PUBLIC', f);
        -- Monitoring stays with the roles the operator makes members of pg_monitor.
        IF f::text NOT LIKE '%advisory%' THEN
            EXECUTE format('GRANT EXECUTE ON FUNCTION %s TO pg_monitor', f);
        END IF;
    END LOOP;
    FOR r IN
        SELECT c.oid::regclass FROM pg_catalog.pg_class c
         WHERE c.relnamespace = 'pg_catalog'::regnamespace AND c.relkind IN ('r', 'v')
           AND (c.relname LIKE 'pg\_stat%'
                OR c.relname IN ('pg_settings', 'pg_file_settings', 'pg_db_role_setting', 'pg_locks',
                                 'pg_prepared_xacts', 'pg_replication_slots', 'pg_replication_origin_status',
                                 'pg_hba_file_rules', 'pg_ident_file_mappings', 'pg_shmem_allocations',
                                 'pg_backend_memory_contexts', 'pg_config'))
    LOOP
        EXECUTE format('REVOKE ALL ON TABLE %s FROM PUBLIC', r);
        EXECUTE format('GRANT SELECT ON TABLE %s TO pg_monitor', r);
    END LOOP;
END
$$;
-- Temporary files (sorts and hashes that do not fit in memory) of one client statement;
-- a setting only a superuser may change, so no client statement can lift it.
ALTER ROLE zafiro_consulta SET temp_file_limit = '256MB';
