#pragma once

#include <condition_variable>
#include <cstdio>
#include <deque>
#include <functional>
#include <mutex>
#include <string>
#include <sys/types.h>
#include <thread>
#include <vector>

// Puts finished output files in place on a thread of its own while the next script converts:
// writing a file out, syncing it, renaming it over the old one and syncing the folder is mostly
// waiting for the disk. Everything anyone can observe keeps the order of a run that does it all
// in turn:
// - the file system: the steps run in the order they were asked for, and the program's thread
//   waits for them (Settle) before it uses a name that may be one of their files, writes a file
//   of its own, or ends;
// - the console: from the first step on, what the program prints is held, in order, and let out
//   as far as the steps asked for before it have succeeded. A step that fails ends the program
//   with its message where a run in turn would have printed it: the text held after that point
//   is dropped, as that run would never have printed it.
// At most one finished file waits for the thread besides the one being made, so that no more
// than two files' bytes are held. Started only for a run of several scripts with a second
// processor to run on (the process's affinity): a single script gains nothing from it.
class CzWriteBehind {
public:
    // A step's work, run on the thread: empty when it succeeded, else the fatal message.
    typedef std::function<std::string()> Step;

    explicit CzWriteBehind(size_t scripts);
    ~CzWriteBehind();
    CzWriteBehind(const CzWriteBehind&) = delete;
    CzWriteBehind& operator=(const CzWriteBehind&) = delete;

    // The one running for the calling thread's program, or null: steps are asked for from the
    // thread that made it.
    static CzWriteBehind* Running();
    // Settles the running one, if any (see Settle).
    static void SettleRunning();

    // Asks for a step, placed in the console text at this point. A step that finishes a file
    // waits first while another finished file waits for the thread.
    void Ask(Step step, bool finishesFile);
    // Waits until every step asked for has run and lets out the console text held; a failed
    // step ends the program there.
    void Settle();

private:
    struct Asked {
        Step step;
        size_t mark; // console events before this were printed before it was asked for
        bool finishesFile;
    };
    struct Event {
        bool error;
        std::string text;
    };

    void Work();
    void LetOutSettled(std::unique_lock<std::mutex>& lock);
    [[noreturn]] void Fail(std::unique_lock<std::mutex>& lock);
    void Stop();
    static void StopAtExit();
    static void BeforeFatalError();
    static void BeforeMapping(const char* path);

    bool Hold();
    void LetOut(size_t upTo);
    void Release();
    size_t Mark();
    static ssize_t HeldOutput(void* self, const char* text, size_t size);
    static ssize_t HeldError(void* self, const char* text, size_t size);
    void Note(bool error, const char* text, size_t size);

    const bool m_Enabled;
    std::thread::id m_Owner;
    std::thread m_Worker;
    std::mutex m_Lock;
    std::condition_variable m_Changed;
    std::deque<Asked> m_Steps; // the front one runs while m_Running
    bool m_Running = false;
    size_t m_FinishedFiles = 0; // asked for and not yet run
    bool m_Failed = false;
    std::string m_Failure;
    size_t m_FailureMark = 0;
    bool m_Stopping = false;

    // The console text held (only the owner's thread prints or touches it): events from
    // m_LetOut on, numbered from the first held.
    FILE* m_RealOutput = nullptr;
    FILE* m_RealError = nullptr;
    FILE* m_HeldOutput = nullptr;
    FILE* m_HeldError = nullptr;
    std::vector<Event> m_Events;
    size_t m_FirstEvent = 0; // the number of m_Events[0]
    bool m_Sealed = true;    // the last event is marked: new text starts another
};
