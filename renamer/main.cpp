// trellop <target> <source> <pid>: waits for process <pid> to end, then
// replaces <target> with <source>. No output; the exit code is the report:
// 0 replaced, 1 bad arguments, 3 the replacement failed (the old target stays).
#include <cerrno>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <string>
#include <thread>

#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

constexpr int kReplaced = 0;
constexpr int kBadArguments = 1;
constexpr int kFailed = 3;
constexpr int kAttempts = 50;
constexpr auto kRetryPause = std::chrono::milliseconds(100);
constexpr auto kWaitLimit = std::chrono::milliseconds(30000);

// Digits only, at most 32 bits: a sign or a blank is refused, not skipped.
bool parsePid(const char* text, std::uint32_t& pid)
{
    std::uint64_t value = 0;
    for (const char* p = text; *p; ++p) {
        if (*p < '0' || *p > '9')
            return false;
        value = value * 10 + std::uint64_t(*p - '0');
        if (value > 0xFFFFFFFFull)
            return false;
    }
    pid = std::uint32_t(value);
    return true;
}

// A process that was never there, has ended, or is only a zombie waiting for
// its parent counts as gone.
bool processGone(std::uint32_t pid)
{
    if (pid == 0 || pid > std::uint32_t(INT32_MAX))
        return true;
    if (::kill(pid_t(pid), 0) != 0 && errno == ESRCH)
        return true;
    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
    std::string text;
    if (!std::getline(stat, text))
        return ::access(("/proc/" + std::to_string(pid)).c_str(), F_OK) != 0;
    const auto close = text.rfind(')');
    return close != std::string::npos && close + 2 < text.size() &&
           (text[close + 2] == 'Z' || text[close + 2] == 'X');
}

void waitForEnd(std::uint32_t pid)
{
    const auto deadline = std::chrono::steady_clock::now() + kWaitLimit;
    while (!processGone(pid) && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
}

bool isFile(const std::string& path)
{
    struct stat st;
    return ::stat(path.c_str(), &st) == 0 && !S_ISDIR(st.st_mode);
}

int replace(const std::string& target, const std::string& source)
{
    const std::string old = target + ".old";
    for (int attempt = 0; attempt < kAttempts; ++attempt) {
        if (isFile(old))
            ::unlink(old.c_str());
        bool movedAside = false;
        if (isFile(target)) {
            if (::rename(target.c_str(), old.c_str()) != 0) {
                std::this_thread::sleep_for(kRetryPause);
                continue;
            }
            movedAside = true;
        }
        if (!isFile(source)) {
            if (movedAside)
                ::rename(old.c_str(), target.c_str());
            return kFailed;
        }
        if (::rename(source.c_str(), target.c_str()) == 0) {
            if (isFile(old))
                ::unlink(old.c_str());
            return kReplaced;
        }
        if (isFile(old) && !isFile(target))
            ::rename(old.c_str(), target.c_str());
        std::this_thread::sleep_for(kRetryPause);
    }
    return kFailed;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc < 4 || !*argv[1] || !*argv[2] || !*argv[3])
        return kBadArguments;
    std::uint32_t pid = 0;
    if (!parsePid(argv[3], pid))
        return kBadArguments;
    waitForEnd(pid);
    return replace(argv[1], argv[2]);
}
