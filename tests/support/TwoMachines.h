#pragma once
// Two machines on one network for the tests that play between machines: two network namespaces
// joined by a veth pair, "10.201.0.1/24" in the first and "10.201.0.2/24" in the second, each
// with its loopback up. Nothing a test sends there leaves them. They are removed with the
// object, whatever the test's outcome; a machine that refuses namespaces leaves Made() false
// and the reason in Why().
#include <stdlib.h>
#include <unistd.h>

#include <string>

class TwoMachines {
public:
    static constexpr const char* kFirstAddress = "10.201.0.1";
    static constexpr const char* kSecondAddress = "10.201.0.2";

    TwoMachines()
    {
        // Names of this process's own: parallel tests each make their pair.
        const std::string id = std::to_string(getpid());
        m_Names[0] = "mgnet" + id + "a";
        m_Names[1] = "mgnet" + id + "b";
        const std::string link = "mgv" + id;
        Remove();
        if (!Run("ip netns add " + m_Names[0]) || !Run("ip netns add " + m_Names[1])) {
            m_Why = "the kernel refuses network namespaces here (ip netns add failed)";
            return;
        }
        if (!Run("ip link add " + link + "a netns " + m_Names[0] + " type veth peer name " + link + "b netns " +
                 m_Names[1])) {
            m_Why = "the kernel refuses a veth pair between network namespaces here";
            return;
        }
        const char* addresses[2] = {kFirstAddress, kSecondAddress};
        for (int i = 0; i < 2; ++i) {
            const std::string in = "ip -n " + m_Names[i] + " ";
            const std::string device = link + (i == 0 ? "a" : "b");
            if (!Run(in + "addr add " + addresses[i] + "/24 broadcast + dev " + device) ||
                !Run(in + "link set " + device + " up") || !Run(in + "link set lo up")) {
                m_Why = "cannot give the namespaces their addresses";
                return;
            }
        }
        m_Made = true;
    }
    ~TwoMachines() { Remove(); }
    TwoMachines(const TwoMachines&) = delete;
    TwoMachines& operator=(const TwoMachines&) = delete;

    bool Made() const { return m_Made; }
    const std::string& Why() const { return m_Why; }
    // The command line that runs `command` on machine 0 or 1.
    std::string On(int machine, const std::string& command) const
    {
        return "ip netns exec " + m_Names[machine] + " " + command;
    }
    const std::string& Name(int machine) const { return m_Names[machine]; }

private:
    static bool Run(const std::string& command) { return system((command + " >/dev/null 2>&1").c_str()) == 0; }
    // Deleting a namespace deletes the veth end inside it, and so the pair.
    void Remove()
    {
        for (const std::string& name : m_Names)
            Run("ip netns delete " + name);
    }

    std::string m_Names[2];
    std::string m_Why;
    bool m_Made = false;
};
