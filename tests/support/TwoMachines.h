#pragma once
// Two machines on one network for the tests that play between machines: two network namespaces
// joined by one veth pair or more, link n giving "10.201.<n>.1/24" to the first and
// "10.201.<n>.2/24" to the second, each with its loopback up. Nothing a test sends there
// leaves them. They are removed with the object, whatever the test's outcome; a machine that
// cannot make them leaves Made() false and says what is missing in Why().
#include <stdio.h>
#include <stdlib.h>
#include <unistd.h>

#include <string>

class TwoMachines {
public:
    static constexpr const char* kFirstAddress = "10.201.0.1";
    static constexpr const char* kSecondAddress = "10.201.0.2";

    explicit TwoMachines(int links = 1)
    {
        // Names of this process's own: parallel tests each make their pair.
        const std::string id = std::to_string(getpid());
        m_Names[0] = "mgnet" + id + "a";
        m_Names[1] = "mgnet" + id + "b";
        Remove();
        std::string refusal;
        if (!Run("ip netns add " + m_Names[0], &refusal) || !Run("ip netns add " + m_Names[1], &refusal)) {
            m_Why = WhyNoNamespaces(refusal);
            return;
        }
        for (int link = 0; link < links; ++link)
            if (!Join(id, link))
                return;
        m_Made = true;
    }
    ~TwoMachines() { Remove(); }
    TwoMachines(const TwoMachines&) = delete;
    TwoMachines& operator=(const TwoMachines&) = delete;

    bool Made() const { return m_Made; }
    const std::string& Why() const { return m_Why; }
    // Under CI a root process can make namespaces: a test that could not is a failure there,
    // not a skip, so that a run that never played between machines cannot pass unseen.
    static bool MustRun()
    {
        const char* ci = getenv("CI");
        return ci != nullptr && ci[0] != '\0' && geteuid() == 0;
    }
    // The address of machine 0 or 1 on a link.
    static std::string Address(int machine, int link)
    {
        return "10.201." + std::to_string(link) + "." + std::to_string(machine + 1);
    }
    // The command line that runs `command` on machine 0 or 1.
    std::string On(int machine, const std::string& command) const
    {
        return "ip netns exec " + m_Names[machine] + " " + command;
    }
    const std::string& Name(int machine) const { return m_Names[machine]; }

private:
    // Runs a command; its output, when asked for, is what it said on either stream.
    static bool Run(const std::string& command, std::string* said = nullptr)
    {
        FILE* pipe = popen((command + " 2>&1").c_str(), "r");
        if (pipe == nullptr)
            return false;
        char buffer[256];
        size_t got;
        while ((got = fread(buffer, 1, sizeof buffer, pipe)) > 0)
            if (said != nullptr)
                said->append(buffer, got);
        return pclose(pipe) == 0;
    }
    static std::string WhyNoNamespaces(const std::string& refusal)
    {
        if (!Run("command -v ip"))
            return "the ip program is missing (install iproute2)";
        if (geteuid() != 0)
            return "network namespaces need root; this process runs as user " + std::to_string(geteuid());
        return "the kernel refuses network namespaces here: ip netns add said: " + refusal;
    }
    // A veth pair between the machines, each end with its address on the link.
    bool Join(const std::string& id, int link)
    {
        const std::string ends[2] = {"mgv" + id + "a" + std::to_string(link), "mgv" + id + "b" + std::to_string(link)};
        std::string refusal;
        if (!Run("ip link add " + ends[0] + " netns " + m_Names[0] + " type veth peer name " + ends[1] + " netns " +
                     m_Names[1],
                 &refusal)) {
            m_Why = "the kernel refuses a veth pair between network namespaces here: " + refusal;
            return false;
        }
        for (int i = 0; i < 2; ++i) {
            const std::string in = "ip -n " + m_Names[i] + " ";
            if (!Run(in + "addr add " + Address(i, link) + "/24 broadcast + dev " + ends[i], &refusal) ||
                !Run(in + "link set " + ends[i] + " up", &refusal) || !Run(in + "link set lo up", &refusal)) {
                m_Why = "cannot give the namespaces their addresses: " + refusal;
                return false;
            }
        }
        return true;
    }
    // Deleting a namespace deletes the veth ends inside it, and so the pairs.
    void Remove()
    {
        for (const std::string& name : m_Names)
            Run("ip netns delete " + name);
    }

    std::string m_Names[2];
    std::string m_Why;
    bool m_Made = false;
};

// Skips a test whose machines could not be made, or fails it where it must run (MustRun).
#define MG_REQUIRE_TWO_MACHINES(machines)                                                                              \
    do {                                                                                                               \
        if (!(machines).Made()) {                                                                                      \
            if (TwoMachines::MustRun())                                                                                \
                FAIL() << "under CI as root: " << (machines).Why();                                                    \
            GTEST_SKIP() << (machines).Why();                                                                          \
        }                                                                                                              \
    } while (0)
