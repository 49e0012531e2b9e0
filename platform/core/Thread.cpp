#include "Thread.h"

#include "Exceptions.h"

#include <chrono>
#include <ctime>
#include <pthread.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace zafiro::core {

TThread::TThread(bool pBoCreateSuspended)
{
    if (!pBoCreateSuspended)
        Start();
}

TThread::~TThread()
{
    if (FAbandoned.load())
        return; // destroyed by its own thread, which is detached
    Terminate();
    WaitFor();
}

void TThread::Start()
{
    bool expected = false;
    if (!FStarted.compare_exchange_strong(expected, true))
        return;
    FThread = std::thread([this] { Run(); });
}

void TThread::Run()
{
    ApplyPriority();
    try {
        Execute();
    } catch (const std::exception& e) {
        std::lock_guard<std::mutex> lock(FMutex);
        FFatalMessage = QString::fromUtf8(e.what());
    } catch (...) {
        std::lock_guard<std::mutex> lock(FMutex);
        FFatalMessage = QStringLiteral("Excepción desconocida en el hilo");
    }
    FFinished.store(true);
    // Whoever comes second of this thread and Abandon() deletes the object.
    if (FHandOver.exchange(1) == 2)
        delete this;
}

void TThread::Terminate()
{
    FTerminated.store(true);
}

void TThread::WaitFor()
{
    if (FThread.joinable() && FThread.get_id() != std::this_thread::get_id())
        FThread.join();
}

void TThread::Abandon(std::unique_ptr<TThread> pThread)
{
    if (!pThread)
        return;
    TThread* t = pThread.release();
    t->Terminate();
    if (!t->FStarted.load()) {
        delete t;
        return;
    }
    t->FAbandoned.store(true);
    t->FThread.detach();
    if (t->FHandOver.exchange(2) == 1)
        delete t; // Execute had already returned; nothing touches the object any more
}

void TThread::SetPriority(TThreadPriority p)
{
    FPriority = p;
}

void TThread::ApplyPriority()
{
    // Linux lets an unprivileged thread lower its priority only; raising it is tried and
    // its refusal ignored, so the thread then runs at normal priority.
    int nice = 0;
    switch (FPriority) {
    case TThreadPriority::tpIdle: nice = 19; break;
    case TThreadPriority::tpLowest: nice = 10; break;
    case TThreadPriority::tpLower: nice = 5; break;
    case TThreadPriority::tpNormal: nice = 0; break;
    case TThreadPriority::tpHigher: nice = -5; break;
    case TThreadPriority::tpHighest: nice = -10; break;
    case TThreadPriority::tpTimeCritical: nice = -20; break;
    }
    if (nice != 0)
        (void)setpriority(PRIO_PROCESS, id_t(syscall(SYS_gettid)), nice);
}

QString TThread::FatalMessage() const
{
    std::lock_guard<std::mutex> lock(FMutex);
    return FFatalMessage;
}

namespace {

uint32_t RealTicks()
{
    timespec ts{};
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return uint32_t(uint64_t(ts.tv_sec) * 1000u + uint64_t(ts.tv_nsec) / 1000000u);
}

std::atomic<uint32_t (*)()> gTickSource{&RealTicks};

} // namespace

uint32_t GetTickCount()
{
    return gTickSource.load()();
}

void SetTickSourceForTesting(uint32_t (*pFnTicks)())
{
    gTickSource.store(pFnTicks ? pFnTicks : &RealTicks);
}

void Sleep(uint32_t ms)
{
    std::this_thread::sleep_for(std::chrono::milliseconds(ms));
}

} // namespace zafiro::core
