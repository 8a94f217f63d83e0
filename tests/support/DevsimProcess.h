// devsim run as a process of its own (the run tree's program), so a test can stop it with SIGSTOP
// like a device that hangs with its connections open, and continue it.
#pragma once

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <map>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

extern char** environ;

class DevsimProcess {
public:
    struct Device {
        std::string family;
        std::string host;
        uint16_t port = 0;
    };

    DevsimProcess() = default;
    DevsimProcess(const DevsimProcess&) = delete;
    DevsimProcess& operator=(const DevsimProcess&) = delete;
    ~DevsimProcess() { End(); }

    // Whether devsim answers at the families' default discovery ports while it may: a test's
    // devsim leaves them to whoever searches there, unless that is what the test is about (a
    // devsim stopped with SIGSTOP could not let them go to a search).
    enum class DefaultPorts { Leave, Serve };

    // Starts devsim with these arguments and waits (bounded: encoding the loops may take a while)
    // until it has printed its devices and its control port.
    bool Start(const std::vector<std::string>& arguments, std::string& error,
               DefaultPorts defaultPorts = DefaultPorts::Leave)
    {
        const char* run = std::getenv("ORVANE_RUN_DIR");
        const std::string program = std::string(run ? run : ".") + "/bin/devsim";
        int out[2];
        if (::pipe2(out, O_CLOEXEC) != 0) {
            error = "no pipe";
            return false;
        }
        std::vector<std::string> args{program};
        if (defaultPorts == DefaultPorts::Leave)
            args.push_back("--no-default-discovery");
        args.insert(args.end(), arguments.begin(), arguments.end());
        std::vector<char*> argv;
        for (auto& a : args)
            argv.push_back(a.data());
        argv.push_back(nullptr);
        // devsim gets a process group of its own. The kernel continues (SIGHUP, then SIGCONT) the
        // stopped members of a process group once the group loses its last link to a parent in
        // another group of the session; in the test's group, a devsim stopped as a hung device
        // thus ran again when, mid-test, a job shell that had started the test runner ended. In
        // its own group, the test itself is that link for as long as it runs. A Ctrl-C meant for
        // the test no longer reaches devsim there, so devsim dies with the thread that started it
        // (a test's own thread), however the test ends.
        const pid_t parent = ::getpid();
        const pid_t child = ::fork();
        if (child < 0) {
            ::close(out[0]);
            ::close(out[1]);
            error = "cannot start " + program;
            return false;
        }
        if (child == 0) {
            // Only async-signal-safe calls between fork and exec: the test has threads.
            ::setpgid(0, 0);
            ::prctl(PR_SET_PDEATHSIG, SIGKILL);
            if (::getppid() != parent)
                ::_exit(127);
            const int nothing = ::open("/dev/null", O_RDONLY | O_CLOEXEC);
            if (nothing < 0 || ::dup2(nothing, STDIN_FILENO) < 0 || ::dup2(out[1], STDOUT_FILENO) < 0)
                ::_exit(127);
            ::execve(program.c_str(), argv.data(), environ);
            ::_exit(127);
        }
        m_pid = child;
        ::setpgid(child, child);  // on both sides, so the group is set whichever runs first
        ::close(out[1]);
        std::string text;
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        while (std::chrono::steady_clock::now() < deadline && text.find("\ndiscovery ") == std::string::npos) {
            pollfd p{out[0], POLLIN, 0};
            if (::poll(&p, 1, 100) <= 0)
                continue;
            char buffer[512];
            const ssize_t n = ::read(out[0], buffer, sizeof(buffer));
            if (n <= 0)
                break;
            text.append(buffer, static_cast<size_t>(n));
        }
        ::close(out[0]);  // devsim ignores SIGPIPE: what it prints later is lost, nothing more
        // "device dvr1 korvanet dvr 127.0.0.2:37777 channels=8", "control 127.0.0.1:PORT (tcp)"
        std::istringstream lines(text);
        for (std::string line; std::getline(lines, line);) {
            std::istringstream words(line);
            std::string first, name, family, kind, where;
            words >> first;
            if (first == "device" && (words >> name >> family >> kind >> where)) {
                const size_t colon = where.rfind(':');
                m_devices[name] = {family, where.substr(0, colon),
                                   static_cast<uint16_t>(std::atoi(where.c_str() + colon + 1))};
            } else if (first == "control" && (words >> where)) {
                m_controlPort = static_cast<uint16_t>(std::atoi(where.c_str() + where.rfind(':') + 1));
            }
        }
        if (m_devices.empty() || m_controlPort == 0) {
            error = "devsim said: " + text;
            return false;
        }
        return true;
    }

    Device Find(const std::string& name) const
    {
        auto it = m_devices.find(name);
        return it == m_devices.end() ? Device{} : it->second;
    }

    // One control command ("status dvr1") and the line devsim answers; empty when it did not
    // answer within 10 s (a stopped devsim answers once it is continued).
    std::string Execute(const std::string& command) const
    {
        const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        if (fd < 0)
            return {};
        sockaddr_in to{};
        to.sin_family = AF_INET;
        to.sin_port = htons(m_controlPort);
        to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        std::string answer;
        const std::string line = command + "\n";
        if (::connect(fd, reinterpret_cast<const sockaddr*>(&to), sizeof to) == 0 &&
            ::send(fd, line.data(), line.size(), MSG_NOSIGNAL) == static_cast<ssize_t>(line.size())) {
            const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
            while (answer.find('\n') == std::string::npos && std::chrono::steady_clock::now() < deadline) {
                pollfd p{fd, POLLIN, 0};
                if (::poll(&p, 1, 100) <= 0)
                    continue;
                char buffer[512];
                const ssize_t n = ::recv(fd, buffer, sizeof buffer, 0);
                if (n <= 0)
                    break;
                answer.append(buffer, static_cast<size_t>(n));
            }
        }
        ::close(fd);
        return answer.substr(0, answer.find('\n'));
    }

    struct PtzCommand {
        int channel = 0;
        int command = 0;
        bool stop = false;
        // When it arrived. devsim reads the machine's monotonic clock, as steady_clock does here,
        // so this compares with the test's own moments.
        std::chrono::steady_clock::time_point received{};
    };

    // The PTZ commands the device took, oldest first; empty when devsim did not answer.
    std::vector<PtzCommand> PtzLog(const std::string& device) const
    {
        std::vector<PtzCommand> log;
        std::istringstream words(Execute("ptzlog " + device));
        std::string word;
        if (!(words >> word) || word != "OK")
            return log;
        while (words >> word) {
            // CHANNEL:COMMAND:start|stop@NS
            PtzCommand c;
            char colon1 = 0, colon2 = 0;
            std::string state;
            long long ns = 0;
            std::istringstream parts(word);
            if (!(parts >> c.channel >> colon1 >> c.command >> colon2) || colon1 != ':' || colon2 != ':' ||
                !std::getline(parts, state, '@') || !(parts >> ns))
                return {};
            c.stop = state == "stop";
            c.received = std::chrono::steady_clock::time_point(
                std::chrono::duration_cast<std::chrono::steady_clock::duration>(std::chrono::nanoseconds(ns)));
            log.push_back(c);
        }
        return log;
    }

    // Sends devsim a signal; SIGSTOP returns once devsim has stopped as a whole. kill() only
    // marks the stop pending: devsim stops when the one thread the kernel woke for it next runs,
    // and on a loaded machine its other threads may first answer what reaches them, a request
    // sent just after this call included. The stop is complete when the kernel reports it to
    // the parent. False when devsim is gone or did not stop within 30 s.
    bool Signal(int signal)
    {
        if (m_pid <= 0 || ::kill(m_pid, signal) != 0)
            return false;
        if (signal != SIGSTOP)
            return true;
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
        while (std::chrono::steady_clock::now() < deadline) {
            int status = 0;
            const pid_t reported = ::waitpid(m_pid, &status, WUNTRACED | WNOHANG);
            if (reported == m_pid && WIFSTOPPED(status))
                return true;
            if (reported < 0 && errno == EINTR)
                continue;
            if (reported == m_pid || reported < 0) {
                m_pid = -1;  // ended (and reaped here): End() has nothing left to wait for
                return false;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        return false;
    }

    // Ends devsim (continued first, should it be stopped) and waits for it.
    void End()
    {
        if (m_pid > 0) {
            ::kill(m_pid, SIGCONT);
            ::kill(m_pid, SIGTERM);
            bool ended = false;
            for (int i = 0; i < 1000 && !ended; ++i) {
                ended = ::waitpid(m_pid, nullptr, WNOHANG) == m_pid;
                if (!ended)
                    std::this_thread::sleep_for(std::chrono::milliseconds(10));
            }
            if (!ended) {
                ::kill(m_pid, SIGKILL);
                ::waitpid(m_pid, nullptr, 0);
            }
            m_pid = -1;
        }
    }

private:
    pid_t m_pid = -1;
    uint16_t m_controlPort = 0;
    std::map<std::string, Device> m_devices;
};
