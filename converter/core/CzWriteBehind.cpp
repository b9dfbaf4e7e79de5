#include "converter/core/CzWriteBehind.h"

#include "core/output/FatalHook.h"
#include "core/output/ZOutput.h"
#include <mg_path_observer.h>
#include <mg_win32.h>

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <sched.h>
#include <strings.h>
#include <system_error>

namespace {

// The one the program runs, for the hooks the fatal error, the path mapping and the exit call.
std::atomic<CzWriteBehind*> s_Running{nullptr};

bool SeveralProcessors()
{
    cpu_set_t usable;
    return sched_getaffinity(0, sizeof usable, &usable) == 0 && CPU_COUNT(&usable) > 1;
}

bool EndsWithNoCase(const char* text, size_t length, const char* end)
{
    const size_t endLength = strlen(end);
    return length >= endLength && strcasecmp(text + length - endLength, end) == 0;
}

// Whether a name the program is about to use may be a file the steps make: an output, its
// temporary file, or a folder search that may list them.
bool MayNameAStepsFile(const char* path)
{
    const size_t length = strlen(path);
    return strpbrk(path, "*?") || EndsWithNoCase(path, length, ".zel") || EndsWithNoCase(path, length, ".temp");
}

} // namespace

CzWriteBehind::CzWriteBehind(size_t scripts)
    : m_Enabled(scripts > 1 && SeveralProcessors()), m_Owner(std::this_thread::get_id())
{
    if (!m_Enabled)
        return;
    // Set before any thread of the run starts, so that every thread sees them.
    s_Running = this;
    BeforeFatal = BeforeFatalError;
    MgSetPathObserver(BeforeMapping);
    static const bool stopsAtExit = std::atexit(StopAtExit) == 0;
    (void)stopsAtExit;
}

CzWriteBehind::~CzWriteBehind()
{
    if (!m_Enabled)
        return;
    Settle();
    CzWriteBehind* self = this;
    s_Running.compare_exchange_strong(self, nullptr);
    MgSetPathObserver(nullptr);
    BeforeFatal = nullptr;
    Stop();
}

CzWriteBehind* CzWriteBehind::Running()
{
    CzWriteBehind* running = s_Running;
    return running && running->m_Owner == std::this_thread::get_id() ? running : nullptr;
}

void CzWriteBehind::SettleRunning()
{
    if (CzWriteBehind* running = Running())
        running->Settle();
}

void CzWriteBehind::Ask(Step step, bool finishesFile)
{
    if (!m_Worker.joinable() && !m_Stopping) {
        try {
            m_Worker = std::thread(&CzWriteBehind::Work, this);
        } catch (const std::system_error&) {
            m_Stopping = true;
        }
    }
    if (m_Stopping || !Hold()) {
        // No thread or no console to hold: the step runs here and now, as it always did.
        Settle();
        const std::string failure = step();
        if (!failure.empty())
            vbail("%s", failure.c_str());
        return;
    }
    const size_t mark = Mark();
    std::unique_lock<std::mutex> lock(m_Lock);
    if (finishesFile)
        m_Changed.wait(lock, [this] { return m_FinishedFiles == 0 || m_Failed; });
    if (m_Failed)
        Fail(lock);
    m_Steps.push_back(Asked{std::move(step), mark, finishesFile});
    m_FinishedFiles += finishesFile;
    m_Changed.notify_all();
    LetOutSettled(lock);
}

void CzWriteBehind::Settle()
{
    std::unique_lock<std::mutex> lock(m_Lock);
    m_Changed.wait(lock, [this] { return m_Steps.empty() || m_Failed; });
    LetOutSettled(lock);
}

void CzWriteBehind::Work()
{
    std::unique_lock<std::mutex> lock(m_Lock);
    for (;;) {
        m_Changed.wait(lock, [this] { return m_Stopping || (!m_Steps.empty() && !m_Failed); });
        if (m_Stopping)
            return;
        Asked asked = std::move(m_Steps.front());
        lock.unlock();
        const std::string failure = asked.step();
        // What the step held (a file's bytes, its open temporary file) goes here, off the lock.
        asked.step = nullptr;
        lock.lock();
        if (!failure.empty()) {
            m_Failed = true;
            m_Failure = failure;
            m_FailureMark = asked.mark;
        }
        m_FinishedFiles -= asked.finishesFile;
        m_Steps.pop_front();
        m_Changed.notify_all();
    }
}

// Lets out the console text printed before the first step still to run; all of it, and the
// console itself, when none is left.
void CzWriteBehind::LetOutSettled(std::unique_lock<std::mutex>& lock)
{
    if (m_Failed)
        Fail(lock);
    const bool settled = m_Steps.empty();
    const size_t upTo = settled ? SIZE_MAX : m_Steps.front().mark;
    lock.unlock();
    LetOut(upTo);
    if (settled)
        Release();
}

void CzWriteBehind::Fail(std::unique_lock<std::mutex>& lock)
{
    const std::string failure = m_Failure;
    const size_t mark = m_FailureMark;
    lock.unlock();
    LetOut(mark);
    m_Events.clear();
    Release();
    // The step ran outside any statement: its message names no script line, as it never did.
    FatalPlace = nullptr;
    BeforeFatal = nullptr;
    vbail("%s", failure.c_str());
}

void CzWriteBehind::Stop()
{
    {
        std::lock_guard<std::mutex> lock(m_Lock);
        m_Stopping = true;
    }
    m_Changed.notify_all();
    if (m_Worker.joinable() && m_Worker.get_id() != std::this_thread::get_id())
        m_Worker.join();
}

// A fatal error ends the program through exit(), which must not tear the statics down under a
// step in progress.
void CzWriteBehind::StopAtExit()
{
    if (CzWriteBehind* running = s_Running.exchange(nullptr))
        running->Stop();
}

// Before the program's own fatal message: the steps asked for before it come first, and so
// does the console text held.
void CzWriteBehind::BeforeFatalError()
{
    if (CzWriteBehind* running = Running())
        running->Settle();
}

void CzWriteBehind::BeforeMapping(const char* path)
{
    if (CzWriteBehind* running = Running())
        if (MayNameAStepsFile(path))
            running->Settle();
}

bool CzWriteBehind::Hold()
{
    if (m_HeldOutput)
        return true;
    const cookie_io_functions_t output = {nullptr, HeldOutput, nullptr, nullptr};
    const cookie_io_functions_t error = {nullptr, HeldError, nullptr, nullptr};
    m_HeldOutput = fopencookie(this, "w", output);
    m_HeldError = fopencookie(this, "w", error);
    if (!m_HeldOutput || !m_HeldError) {
        Release();
        return false;
    }
    // Unbuffered: each print arrives whole, in the order of both streams.
    setvbuf(m_HeldOutput, nullptr, _IONBF, 0);
    setvbuf(m_HeldError, nullptr, _IONBF, 0);
    m_RealOutput = stdout;
    m_RealError = stderr;
    stdout = m_HeldOutput;
    stderr = m_HeldError;
    m_Sealed = true;
    return true;
}

// Prints the held events before upTo on the real streams. Every error-stream print of the
// converter flushes the output stream first (a warning, a syntax report, the fatal message), so
// that both read in order in one file; held, that flush had nothing to flush, and is made here.
void CzWriteBehind::LetOut(size_t upTo)
{
    const size_t count = std::min(upTo - std::min(upTo, m_FirstEvent), m_Events.size());
    for (size_t i = 0; i < count; ++i) {
        const Event& event = m_Events[i];
        if (event.error) {
            fflush(m_RealOutput);
            fwrite(event.text.data(), 1, event.text.size(), m_RealError);
        } else {
            fwrite(event.text.data(), 1, event.text.size(), m_RealOutput);
        }
    }
    m_Events.erase(m_Events.begin(), m_Events.begin() + static_cast<ptrdiff_t>(count));
    m_FirstEvent += count;
}

void CzWriteBehind::Release()
{
    if (m_RealOutput) {
        stdout = m_RealOutput;
        stderr = m_RealError;
    }
    for (FILE** held : {&m_HeldOutput, &m_HeldError}) {
        if (*held)
            fclose(*held);
        *held = nullptr;
    }
    m_RealOutput = nullptr;
    m_RealError = nullptr;
    m_FirstEvent += m_Events.size();
    m_Events.clear();
}

size_t CzWriteBehind::Mark()
{
    m_Sealed = true;
    return m_FirstEvent + m_Events.size();
}

ssize_t CzWriteBehind::HeldOutput(void* self, const char* text, size_t size)
{
    static_cast<CzWriteBehind*>(self)->Note(false, text, size);
    return static_cast<ssize_t>(size);
}

ssize_t CzWriteBehind::HeldError(void* self, const char* text, size_t size)
{
    static_cast<CzWriteBehind*>(self)->Note(true, text, size);
    return static_cast<ssize_t>(size);
}

void CzWriteBehind::Note(bool error, const char* text, size_t size)
{
    if (m_Sealed || m_Events.empty() || m_Events.back().error != error)
        m_Events.push_back(Event{error, std::string()});
    m_Events.back().text.append(text, size);
    m_Sealed = false;
}
