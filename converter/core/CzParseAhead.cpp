#include "converter/core/CzParseAhead.h"

#include "converter/core/CzParseFrame.h"
#include "converter/core/ScriptPath.h"
#include "qvrn/ParserInterface.h"

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <sched.h>
#include <system_error>

namespace {

// How many scripts past the one whose statements run may be parsed: each finished parse waits
// with its whole tree, so more would only hold more memory. The statements and the dump of a
// script take about as long as its parse, so one ahead keeps both threads busy.
const size_t Ahead = 1;

// The parse ahead whose worker is running, for the exit handler: a fatal error ends the program
// through exit(), which must not tear the program's statics down under a parse in progress.
std::atomic<CzParseAhead*> s_Running{nullptr};

bool SeveralProcessors()
{
    cpu_set_t usable;
    return sched_getaffinity(0, sizeof usable, &usable) == 0 && CPU_COUNT(&usable) > 1;
}

bool SameFile(const struct stat& a, const struct stat& b)
{
    return a.st_dev == b.st_dev && a.st_ino == b.st_ino && a.st_size == b.st_size &&
           a.st_mtim.tv_sec == b.st_mtim.tv_sec && a.st_mtim.tv_nsec == b.st_mtim.tv_nsec &&
           a.st_ctim.tv_sec == b.st_ctim.tv_sec && a.st_ctim.tv_nsec == b.st_ctim.tv_nsec;
}

} // namespace

CzParseAhead::CzParseAhead(std::vector<std::string> scripts)
    : m_Scripts(std::move(scripts)), m_Enabled(m_Scripts.size() > 1 && SeveralProcessors()), m_Jobs(m_Scripts.size())
{
}

CzParseAhead::~CzParseAhead()
{
    CzParseAhead* self = this;
    s_Running.compare_exchange_strong(self, nullptr);
    Stop();
}

std::shared_ptr<CzParseFrame> CzParseAhead::Take(const std::string& name, const std::string& grammar)
{
    if (!m_Enabled)
        return nullptr;
    std::unique_lock<std::mutex> lock(m_Lock);
    const size_t index = std::find(m_Scripts.begin() + m_Next, m_Scripts.end(), name) - m_Scripts.begin();
    if (index == m_Scripts.size())
        return nullptr;
    // A script the worker has not begun is the interpreter's own to parse, as is any passed over.
    std::vector<std::shared_ptr<CzParseFrame>> passed;
    for (size_t script = m_Next; script <= index; ++script) {
        Job& job = m_Jobs[script];
        if (job.state == State::Waiting)
            job.state = State::Left;
        else if (script < index)
            passed.push_back(std::move(job.frame));
    }
    m_Next = index + 1;
    if (!m_Worker.joinable() && !m_Stopping) {
        m_Grammar = grammar;
        try {
            m_Worker = std::thread(&CzParseAhead::Work, this);
        } catch (const std::system_error&) {
            // No thread to be had: every script is parsed where it always was.
            m_Stopping = true;
        }
        static const bool stopsAtExit = std::atexit(StopAtExit) == 0;
        (void)stopsAtExit;
        s_Running = this;
    }
    m_Changed.notify_all();
    Job& job = m_Jobs[index];
    m_Changed.wait(lock, [&job] { return job.state != State::Parsing; });
    std::shared_ptr<CzParseFrame> frame = std::move(job.frame);
    lock.unlock();
    if (frame && (grammar != m_Grammar || !Unchanged(name, job))) {
        frame->Retire();
        return nullptr;
    }
    return frame;
}

bool CzParseAhead::GiveBack(std::shared_ptr<CzParseFrame>& frame)
{
    if (!m_Enabled)
        return false;
    std::lock_guard<std::mutex> lock(m_Lock);
    if (!m_Worker.joinable() || m_Stopping)
        return false;
    m_Used.push_back(std::move(frame));
    m_Changed.notify_all();
    return true;
}

void CzParseAhead::Work()
{
    std::unique_lock<std::mutex> lock(m_Lock);
    for (;;) {
        m_Parsing = std::max(m_Parsing, m_Next);
        m_Changed.wait(lock, [this] {
            return m_Stopping || !m_Used.empty() || (m_Parsing < m_Scripts.size() && m_Parsing < m_Next + Ahead);
        });
        if (m_Stopping)
            return;
        if (!m_Used.empty()) {
            RetireUsed(lock);
            continue;
        }
        Job& job = m_Jobs[m_Parsing];
        const std::string& name = m_Scripts[m_Parsing++];
        if (job.state != State::Waiting)
            continue;
        job.state = State::Parsing;
        lock.unlock();
        std::shared_ptr<CzParseFrame> frame = Parse(name, job);
        lock.lock();
        job.frame = std::move(frame);
        job.state = State::Done;
        m_Changed.notify_all();
    }
}

void CzParseAhead::RetireUsed(std::unique_lock<std::mutex>& lock)
{
    std::vector<std::shared_ptr<CzParseFrame>> used;
    used.swap(m_Used);
    lock.unlock();
    for (const std::shared_ptr<CzParseFrame>& frame : used)
        frame->Retire();
    used.clear();
    lock.lock();
}

std::shared_ptr<CzParseFrame> CzParseAhead::Parse(const std::string& name, Job& job) const
{
    // Only a regular file is opened: opening a pipe would wait for a writer, and whatever the
    // interpreter has to say about the name it says when it comes to it.
    job.path = ScriptPath(name.c_str());
    if (stat(job.path.c_str(), &job.status) != 0 || !S_ISREG(job.status.st_mode))
        return nullptr;
    auto frame = std::make_shared<CzParseFrame>();
    if (!frame->TryLoadGrammar(m_Grammar.c_str()) || !frame->Parser()->SetInputFile(job.path.c_str())) {
        frame->Retire();
        return nullptr;
    }
    frame->m_FileName = name;
    frame->Parser()->RunParse();
    return frame;
}

bool CzParseAhead::Unchanged(const std::string& name, const Job& job) const
{
    // A script before it may have rewritten or replaced the file since it was read: then the
    // interpreter reads it again, as it would have.
    struct stat now;
    return ScriptPath(name.c_str()) == job.path && stat(job.path.c_str(), &now) == 0 && SameFile(now, job.status);
}

void CzParseAhead::Stop()
{
    {
        std::lock_guard<std::mutex> lock(m_Lock);
        m_Stopping = true;
    }
    m_Changed.notify_all();
    // A fatal error on the worker itself (the memory ran out) exits from there.
    if (m_Worker.joinable() && m_Worker.get_id() != std::this_thread::get_id())
        m_Worker.join();
}

void CzParseAhead::StopAtExit()
{
    if (CzParseAhead* running = s_Running.exchange(nullptr))
        running->Stop();
}
