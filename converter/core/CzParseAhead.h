#pragma once

#include <condition_variable>
#include <memory>
#include <mutex>
#include <string>
#include <sys/stat.h>
#include <thread>
#include <vector>

class CzParseFrame;

// Parses the scripts of a run's list ahead of the interpreter, on a thread of its own. A
// script's parse depends only on its bytes and the grammar, while its statements must run after
// those of every script before it (settings carry from file to file): so while one script's
// statements run, the next one is parsed. The interpreter takes the finished parse where it
// would have parsed the file itself, and prints and decides everything there, as it always has;
// a script the worker finds anything unusual about (missing, not a regular file, not readable,
// the grammar not loadable, changed since) is left to the interpreter to parse and report.
// Without a second processor, or for a list of one script, no thread is started.
class CzParseAhead {
public:
    explicit CzParseAhead(std::vector<std::string> scripts);
    ~CzParseAhead();
    CzParseAhead(const CzParseAhead&) = delete;
    CzParseAhead& operator=(const CzParseAhead&) = delete;

    // Called where the interpreter is about to parse the top-level script `name` of the list
    // with `grammar`: the parse made ahead of it (waiting while it is being made), or null when
    // there is none to use. The scripts before it in the list are passed; the first call starts
    // the worker on the scripts after it.
    std::shared_ptr<CzParseFrame> Take(const std::string& name, const std::string& grammar);
    // Takes a script's frame nobody reads any more, to retire it on the worker: the parser
    // runtime keeps what a retired parse leaves (its frame stack, its tree's nodes) for the next
    // parse on the same thread, which is the worker's. False when no worker runs.
    bool GiveBack(std::shared_ptr<CzParseFrame>& frame);

private:
    enum class State { Waiting, Parsing, Done, Left };
    struct Job {
        State state = State::Waiting;
        std::shared_ptr<CzParseFrame> frame; // null when the worker left the script alone
        std::string path;                    // where the worker found the file
        struct stat status = {};             // and what it was when read
    };

    void Work();
    void RetireUsed(std::unique_lock<std::mutex>& lock);
    std::shared_ptr<CzParseFrame> Parse(const std::string& name, Job& job) const;
    bool Unchanged(const std::string& name, const Job& job) const;
    void Stop();
    static void StopAtExit();

    const std::vector<std::string> m_Scripts;
    const bool m_Enabled;
    std::vector<Job> m_Jobs;
    std::vector<std::shared_ptr<CzParseFrame>> m_Used; // to be retired by the worker
    std::string m_Grammar;                             // set by the first Take, before the worker starts
    size_t m_Next = 0;                                 // the script the interpreter comes to next
    size_t m_Parsing = 0;                              // the script the worker parses next
    bool m_Stopping = false;
    std::mutex m_Lock;
    std::condition_variable m_Changed;
    std::thread m_Worker;
};
