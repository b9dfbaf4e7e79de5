// Two real processes over the system's sockets: on 127.0.0.1 and 127.0.0.2 of this machine,
// and on two machines (network namespaces joined by a veth pair) where each binds every
// interface, learns its address from its own broadcast and finds the other by broadcast. They
// shake hands and exchange 1,000 messages each way.
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "../../support/TwoMachines.h"

extern char** environ;

namespace {

pid_t Start(const std::vector<std::string>& args, const char* program = MG_NET_PEER)
{
    std::vector<char*> argv;
    for (const std::string& arg : args)
        argv.push_back(const_cast<char*>(arg.c_str()));
    argv.push_back(nullptr);
    pid_t pid = -1;
    EXPECT_EQ(posix_spawn(&pid, program, nullptr, nullptr, argv.data(), environ), 0);
    return pid;
}

// The exit status, or -1 when the process had to be stopped after 40 seconds.
int Wait(pid_t pid)
{
    for (int i = 0; i < 4000; ++i) {
        int status = 0;
        if (waitpid(pid, &status, WNOHANG) == pid)
            return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
        usleep(10000);
    }
    kill(pid, SIGKILL);
    waitpid(pid, nullptr, 0);
    return -1;
}

class NetProcesses : public ::testing::TestWithParam<bool> {};

TEST_P(NetProcesses, HandshakeAndAThousandMessagesEachWay)
{
    const bool firstCalls = GetParam();
    // A port of this test's own, so parallel runs do not meet.
    const std::string port = std::to_string(30000 + getpid() % 20000);
    const pid_t one = Start({"net_peer", "127.0.0.1", "127.0.0.2", port, firstCalls ? "connect" : "accept", "1000"});
    const pid_t two = Start({"net_peer", "127.0.0.2", "127.0.0.1", port, firstCalls ? "accept" : "connect", "1000"});
    EXPECT_EQ(Wait(one), 0);
    EXPECT_EQ(Wait(two), 0);
}

INSTANTIATE_TEST_SUITE_P(Callers, NetProcesses, ::testing::Values(true, false),
                         [](const ::testing::TestParamInfo<bool>& info) {
                             return info.param ? "FirstCalls" : "SecondCalls";
                         });

TEST(NetMachines, EndpointsOnEveryInterfaceFindEachOtherByBroadcastAndExchangeMessages)
{
    TwoMachines machines;
    if (!machines.Made())
        GTEST_SKIP() << machines.Why();
    const std::string first = TwoMachines::kFirstAddress;
    const std::string second = TwoMachines::kSecondAddress;
    // The second machine listens; the first asks everyone on its network for a game.
    const pid_t listener =
        Start({"ip", "netns", "exec", machines.Name(1), MG_NET_PEER, second, first, "2300", "accept", "1000", "any"},
              "/usr/sbin/ip");
    const pid_t finder =
        Start({"ip", "netns", "exec", machines.Name(0), MG_NET_PEER, first, second, "2300", "find", "1000", "any"},
              "/usr/sbin/ip");
    EXPECT_EQ(Wait(finder), 0);
    EXPECT_EQ(Wait(listener), 0);
}

} // namespace
