// Two real processes over the system's sockets: on 127.0.0.1 and 127.0.0.2 of this machine,
// and on two machines (network namespaces joined by one veth pair, or two) where each binds
// every interface, learns its address from its own broadcast and finds the other by broadcast.
// They shake hands and exchange messages each way; an endpoint alone connects to nobody.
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

// The program is looked for on the path when it names no folder.
pid_t Start(const std::vector<std::string>& args, const char* program = MG_NET_PEER)
{
    std::vector<char*> argv;
    for (const std::string& arg : args)
        argv.push_back(const_cast<char*>(arg.c_str()));
    argv.push_back(nullptr);
    pid_t pid = -1;
    EXPECT_EQ(posix_spawnp(&pid, program, nullptr, nullptr, argv.data(), environ), 0);
    return pid;
}

// net_peer on one of the machines.
pid_t StartOn(const TwoMachines& machines, int machine, std::vector<std::string> args)
{
    args.insert(args.begin(), {"ip", "netns", "exec", machines.Name(machine), MG_NET_PEER});
    return Start(args, "ip");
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
    MG_REQUIRE_TWO_MACHINES(machines);
    const std::string first = TwoMachines::kFirstAddress;
    const std::string second = TwoMachines::kSecondAddress;
    // The second machine listens; the first asks everyone on its network for a game.
    const pid_t listener = StartOn(machines, 1, {second, first, "2300", "accept", "1000", "any"});
    const pid_t finder = StartOn(machines, 0, {first, second, "2300", "find", "1000", "any"});
    EXPECT_EQ(Wait(finder), 0);
    EXPECT_EQ(Wait(listener), 0);
}

// Machines joined by two networks: an endpoint hears its own broadcasts from both of its
// addresses. Alone, asking everyone for a game and connecting to each of its own addresses
// and to loopback, it connects to nobody; with a listener on the other machine, it finds the
// listener at one of the listener's addresses, never at its own second one.
TEST(NetMachines, AnEndpointOnTwoNetworksNeverConnectsToItself)
{
    TwoMachines machines(2);
    MG_REQUIRE_TWO_MACHINES(machines);
    const std::string first = TwoMachines::Address(0, 0) + "," + TwoMachines::Address(0, 1);
    const std::string second = TwoMachines::Address(1, 0) + "," + TwoMachines::Address(1, 1);
    EXPECT_EQ(Wait(StartOn(machines, 0, {first, first + ",127.0.0.1", "2300", "alone", "0", "any"})), 0);

    const pid_t listener = StartOn(machines, 1, {second, first, "2300", "accept", "200", "any"});
    const pid_t finder = StartOn(machines, 0, {first, second, "2300", "find", "200", "any"});
    EXPECT_EQ(Wait(finder), 0);
    EXPECT_EQ(Wait(listener), 0);
}

} // namespace
