#pragma once
// A thread in the platform's manner: created suspended or running, a priority, a stop
// request that Execute polls, Finished once Execute has returned.
//
// Ownership: the owner destroys the object; the destructor asks the thread to stop and
// waits for it. A subclass whose Execute uses its own members must call WaitFor() in its
// own destructor, because those members are gone when this destructor runs.
#include <QString>
#include <atomic>
#include <memory>
#include <mutex>
#include <thread>

namespace zafiro::core {

enum class TThreadPriority { tpIdle, tpLowest, tpLower, tpNormal, tpHigher, tpHighest, tpTimeCritical };

class TThread {
public:
    explicit TThread(bool pBoCreateSuspended);
    virtual ~TThread();
    TThread(const TThread&) = delete;
    TThread& operator=(const TThread&) = delete;

    void Start();           // once; a second call does nothing
    void Terminate();       // sets the stop request
    bool Terminated() const { return FTerminated.load(); }
    bool Finished() const { return FFinished.load(); }
    bool Started() const { return FStarted.load(); }
    void WaitFor();         // returns once Execute has returned (or at once if never started)
    // Lets the object go without waiting: the thread keeps running and the object is
    // destroyed by the thread itself when Execute returns. Use only on heap objects.
    static void Abandon(std::unique_ptr<TThread> pThread);

    void SetPriority(TThreadPriority pPriority);
    TThreadPriority Priority() const { return FPriority; }
    // Message of an exception that escaped Execute, empty otherwise.
    QString FatalMessage() const;

protected:
    virtual void Execute() = 0;

private:
    void Run();
    void ApplyPriority();

    std::thread FThread;
    std::atomic<bool> FTerminated{false};
    std::atomic<bool> FFinished{false};
    std::atomic<bool> FStarted{false};
    std::atomic<bool> FAbandoned{false};
    std::atomic<int> FHandOver{0}; // 1: Execute returned, 2: abandoned by the owner
    TThreadPriority FPriority = TThreadPriority::tpNormal;
    mutable std::mutex FMutex;
    QString FFatalMessage;
};

// Millisecond tick count as a wrapping 32-bit counter; seam for tests.
uint32_t GetTickCount();
void SetTickSourceForTesting(uint32_t (*pFnTicks)()); // nullptr restores the real one
void Sleep(uint32_t pInMilliseconds);

} // namespace zafiro::core
