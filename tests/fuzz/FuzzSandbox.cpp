#include "FuzzSandbox.h"

#include "platform/DataFolder.h"
#include "support/TempDir.h"

#include <fcntl.h>
#include <linux/capability.h>
#include <linux/landlock.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string_view>
#include <utility>

// Newer than the headers of older systems; the kernel says which it knows (its ABI version).
#ifndef LANDLOCK_ACCESS_FS_TRUNCATE
#define LANDLOCK_ACCESS_FS_TRUNCATE (1ULL << 14)
#endif

namespace zorvat::fuzz {

namespace {

// Every right that creates, changes or removes something, as far as the kernel's Landlock knows them.
std::uint64_t WriteRights(long abi) {
    std::uint64_t rights = LANDLOCK_ACCESS_FS_WRITE_FILE | LANDLOCK_ACCESS_FS_REMOVE_DIR |
                           LANDLOCK_ACCESS_FS_REMOVE_FILE | LANDLOCK_ACCESS_FS_MAKE_CHAR |
                           LANDLOCK_ACCESS_FS_MAKE_DIR | LANDLOCK_ACCESS_FS_MAKE_REG | LANDLOCK_ACCESS_FS_MAKE_SOCK |
                           LANDLOCK_ACCESS_FS_MAKE_FIFO | LANDLOCK_ACCESS_FS_MAKE_BLOCK |
                           LANDLOCK_ACCESS_FS_MAKE_SYM;
    if (abi >= 2)
        rights |= LANDLOCK_ACCESS_FS_REFER;
    if (abi >= 3)
        rights |= LANDLOCK_ACCESS_FS_TRUNCATE;
    return rights;
}

// Rights Landlock accepts on a rule for a single file.
constexpr std::uint64_t kFileRights =
    LANDLOCK_ACCESS_FS_WRITE_FILE | LANDLOCK_ACCESS_FS_TRUNCATE | LANDLOCK_ACCESS_FS_EXECUTE |
    LANDLOCK_ACCESS_FS_READ_FILE;

bool AllowBeneath(int ruleset, const std::string& path, std::uint64_t rights) {
    const int fd = ::open(path.c_str(), O_PATH | O_CLOEXEC);
    if (fd < 0)
        return false;
    struct stat st {};
    if (::fstat(fd, &st) == 0 && !S_ISDIR(st.st_mode))
        rights &= kFileRights;
    landlock_path_beneath_attr rule{};
    rule.allowed_access = rights;
    rule.parent_fd = fd;
    const long added = ::syscall(SYS_landlock_add_rule, ruleset, LANDLOCK_RULE_PATH_BENEATH, &rule, 0);
    ::close(fd);
    return added == 0;
}

// Writes (file creation, change, removal, renames, links) are refused outside `folders` and /dev/null.
std::string ConfineWrites(const std::vector<std::string>& folders) {
    const long abi = ::syscall(SYS_landlock_create_ruleset, nullptr, 0, LANDLOCK_CREATE_RULESET_VERSION);
    if (abi < 1)
        return std::string("Landlock is not available: ") + std::strerror(errno);
    landlock_ruleset_attr attr{};
    attr.handled_access_fs = WriteRights(abi);
    const int ruleset = static_cast<int>(::syscall(SYS_landlock_create_ruleset, &attr, sizeof attr, 0));
    if (ruleset < 0)
        return std::string("Cannot make a Landlock rule set: ") + std::strerror(errno);
    std::string failure;
    for (const std::string& folder : folders) {
        if (!AllowBeneath(ruleset, folder, attr.handled_access_fs))
            failure = "Cannot open \"" + folder + "\": " + std::strerror(errno);
    }
    AllowBeneath(ruleset, "/dev/null", attr.handled_access_fs);
    if (failure.empty() && ::prctl(PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0) != 0)
        failure = std::string("Cannot set no_new_privs: ") + std::strerror(errno);
    if (failure.empty() && ::syscall(SYS_landlock_restrict_self, ruleset, 0) != 0)
        failure = std::string("Cannot enforce the Landlock rule set: ") + std::strerror(errno);
    ::close(ruleset);
    return failure;
}

// Gives up CAP_SYS_TIME for good, so that not even a path around the clock stand-in sets the time.
void DropClockPrivilege() {
    ::prctl(PR_CAPBSET_DROP, CAP_SYS_TIME, 0, 0, 0); // needs CAP_SETPCAP; the sets below do not
    __user_cap_header_struct header{_LINUX_CAPABILITY_VERSION_3, 0};
    __user_cap_data_struct data[2]{};
    if (::syscall(SYS_capget, &header, data) != 0)
        return;
    const std::uint32_t bit = 1u << (CAP_SYS_TIME % 32);
    auto& word = data[CAP_SYS_TIME / 32];
    word.effective &= ~bit;
    word.permitted &= ~bit;
    word.inheritable &= ~bit;
    ::syscall(SYS_capset, &header, data);
}

// Waits for the confined child, removes the folder it worked in and ends as the child ended. An
// interrupt reaches both; the parent outlives it to clean up.
[[noreturn]] void KeepFolder(pid_t child, test::TempDir* root) {
    std::signal(SIGINT, SIG_IGN);
    std::signal(SIGTERM, SIG_IGN);
    int status = 0;
    while (::waitpid(child, &status, 0) < 0 && errno == EINTR) {
    }
    delete root;
    if (WIFSIGNALED(status)) {
        std::signal(WTERMSIG(status), SIG_DFL);
        ::raise(WTERMSIG(status));
    }
    std::fflush(nullptr);
    ::_exit(WIFEXITED(status) ? WEXITSTATUS(status) : 1);
}

void Place(const std::string& folder, const char* variable) {
    std::filesystem::create_directories(folder);
    ::setenv(variable, folder.c_str(), 1);
}

std::unique_ptr<Sandbox>& Installed() {
    static std::unique_ptr<Sandbox> sandbox;
    return sandbox;
}

} // namespace

Sandbox::Sandbox(std::string root, const std::vector<std::string>& writable) : root_(std::move(root)) {
    Place(root_ + "/home", "HOME");
    Place(root_ + "/xdg-data", "XDG_DATA_HOME");
    Place(root_ + "/xdg-config", "XDG_CONFIG_HOME");
    Place(root_ + "/xdg-state", "XDG_STATE_HOME");
    Place(root_ + "/xdg-cache", "XDG_CACHE_HOME");
    Place(root_ + "/xdg-runtime", "XDG_RUNTIME_DIR");
    std::filesystem::permissions(root_ + "/xdg-runtime", std::filesystem::perms::owner_all);
    Place(root_ + "/tmp", "TMPDIR");
    std::filesystem::create_directories(DataFolder());
    std::filesystem::create_directories(WorkFolder());
    SetDataFolder(DataFolder());
    std::error_code ec;
    std::filesystem::current_path(WorkFolder(), ec);
    DropClockPrivilege();
    std::vector<std::string> folders = writable;
    folders.push_back(Root());
    reason_ = ConfineWrites(folders);
    confined_ = reason_.empty();
}

Sandbox::~Sandbox() {
    SetDataFolder("");
}

Sandbox& OpenProcessSandbox(const std::vector<std::string>& writable) {
    auto& sandbox = Installed();
    if (sandbox)
        return *sandbox;
    // The parent removes it; the child keeps it reachable for the leak checker.
    static test::TempDir* root = nullptr;
    root = new test::TempDir;
    std::fflush(nullptr);
    const pid_t child = ::fork();
    if (child > 0)
        KeepFolder(child, root);
    if (child < 0)
        std::fprintf(stderr, "Cannot fork the sandbox's keeper (%s): its folder stays\n", std::strerror(errno));
    sandbox = std::make_unique<Sandbox>(root->Path(), writable);
    return *sandbox;
}

Sandbox& ProcessSandbox() {
    return OpenProcessSandbox({});
}

} // namespace zorvat::fuzz

namespace {

// Flags whose value is a path libFuzzer writes to or reads later.
constexpr std::string_view kPathFlags[] = {"-artifact_prefix=", "-exact_artifact_path=", "-merge_control_file=",
                                           "-features_dir=", "-dict="};
// Flags whose path libFuzzer writes to.
constexpr std::string_view kOutputFlags[] = {"-artifact_prefix=", "-exact_artifact_path=",
                                             "-merge_control_file=", "-features_dir="};

// The sandbox changes the working folder: corpus folders and path flags are made absolute first, in a
// copy of the arguments that lives as long as the process.
void MakePathsAbsolute(int argc, char**& argv) {
    namespace fs = std::filesystem;
    static std::vector<std::string> texts;
    static std::vector<char*> pointers;
    texts.assign(argv, argv + argc);
    for (std::size_t i = 1; i < texts.size(); ++i) {
        std::string& arg = texts[i];
        if (!arg.starts_with('-')) {
            arg = fs::absolute(arg).string();
            continue;
        }
        for (std::string_view flag : kPathFlags) {
            if (arg.starts_with(flag) && arg.size() > flag.size())
                arg = std::string(flag) + fs::absolute(arg.substr(flag.size())).string();
        }
    }
    pointers.clear();
    for (std::string& t : texts)
        pointers.push_back(t.data());
    pointers.push_back(nullptr);
    argv = pointers.data();
}

// The folders a run writes to: the first corpus folder (new inputs go there; the others are only read),
// and the folders of its findings and merge state.
std::vector<std::string> FuzzerOutputs(int argc, char** argv) {
    namespace fs = std::filesystem;
    std::vector<std::string> out;
    bool corpus = false;
    for (int i = 1; i < argc; ++i) {
        const std::string_view arg = argv[i];
        if (!arg.starts_with('-')) {
            if (!corpus && fs::is_directory(fs::path(arg)))
                out.emplace_back(arg);
            corpus = true;
            continue;
        }
        for (std::string_view flag : kOutputFlags) {
            if (!arg.starts_with(flag))
                continue;
            const fs::path path(arg.substr(flag.size()));
            out.push_back(arg.ends_with('/') ? path.string() : path.parent_path().string());
        }
    }
    return out;
}

} // namespace

// libFuzzer calls this once, before it reads its arguments, its corpus or the first input, and before it
// starts any thread. A fuzzing run that cannot be confined does not start: its inputs would reach the
// machine's files.
extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
    MakePathsAbsolute(*argc, *argv);
    const zorvat::fuzz::Sandbox& sandbox = zorvat::fuzz::OpenProcessSandbox(FuzzerOutputs(*argc, *argv));
    if (!sandbox.Confined()) {
        std::fprintf(stderr, "Refusing to fuzz without confinement: %s\n", sandbox.NotConfinedReason().c_str());
        std::exit(1);
    }
    return 0;
}
