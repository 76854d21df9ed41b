/*
 * Tests InstanceClaim, a claim on a number backed by a file in a claim folder. A claim fails while
 * another object or another process holds the same number. It ends when its object is released,
 * moved from or destroyed. A failed claim reports an error that names the file. The fixture tests
 * point the folder at a fresh temporary directory, and the last test checks the default folder
 * taken from XDG_RUNTIME_DIR or the user's id under /tmp.
 */
#include "platform/InstanceClaim.h"

#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <sys/wait.h>
#include <unistd.h>

namespace zorvat {
namespace {

class InstanceClaimTest : public testing::Test {
protected:
    // The folder is set before any claim is made, so the claims of separate tests stay apart;
    // setting the empty path in TearDown brings back the default lookup that
    // RuntimeFolderElseTmpOfTheUser checks.
    void SetUp() override { SetInstanceClaimFolder(dir / "claims"); }
    void TearDown() override { SetInstanceClaimFolder(""); }

    // Whether a forked process can claim the number (its own open file description and process).
    static bool ClaimableByAnotherProcess(int number) {
        // The child exits with 1 only when its own claim succeeds, so a crash or any other exit
        // counts as not claimable. Because _exit never returns, neither the temporary claim nor
        // the fixture's directory is destroyed in the child.
        const pid_t pid = ::fork();
        if (pid == 0)
            ::_exit(InstanceClaim(number).Held() ? 1 : 0);
        int status = 0;
        ::waitpid(pid, &status, 0);
        return WIFEXITED(status) && WEXITSTATUS(status) == 1;
    }

    test::TempDir dir;
};

// Even within one process, a second object for the same number is refused, and its error text
// names the claim file.
TEST_F(InstanceClaimTest, SecondClaimOfANumberFailsUntilReleased) {
    InstanceClaim first(3);
    ASSERT_TRUE(first.Held()) << first.Error();
    EXPECT_TRUE(first.Error().empty());
    EXPECT_TRUE(std::filesystem::exists(dir / "claims/TavroRunningMutex-3"));

    InstanceClaim second(3);
    EXPECT_FALSE(second.Held());
    EXPECT_NE(second.Error().find("TavroRunningMutex-3"), std::string::npos);
    EXPECT_TRUE(InstanceClaim(4).Held()); // other numbers are free

    first.Release();
    EXPECT_FALSE(first.Held());
    // Once Release is called the number is free again, while first still exists.
    EXPECT_TRUE(InstanceClaim(3).Held());
}

TEST_F(InstanceClaimTest, ClaimEndsWithItsObjectAndMovesWithIt) {
    {
        InstanceClaim claim(0);
        ASSERT_TRUE(claim.Held());
        // The claim passes from one object to another without a gap: a fresh claim of 0 keeps
        // failing until the last owner leaves the block.
        InstanceClaim moved(std::move(claim));
        EXPECT_FALSE(claim.Held()); // NOLINT(bugprone-use-after-move): the moved-from claim holds nothing
        EXPECT_TRUE(moved.Held());
        EXPECT_FALSE(InstanceClaim(0).Held());
        // A default-constructed claim holds nothing and can receive a claim by move assignment.
        InstanceClaim assigned;
        assigned = std::move(moved);
        EXPECT_TRUE(assigned.Held());
        EXPECT_FALSE(InstanceClaim(0).Held());
    }
    EXPECT_TRUE(InstanceClaim(0).Held());
}

// Each check forks a new process, so the claim is tested against another process rather than just
// another object.
TEST_F(InstanceClaimTest, AnotherProcessIsRefusedWhileHeld) {
    EXPECT_TRUE(ClaimableByAnotherProcess(5));
    {
        InstanceClaim claim(5);
        ASSERT_TRUE(claim.Held());
        EXPECT_FALSE(ClaimableByAnotherProcess(5));
        EXPECT_TRUE(ClaimableByAnotherProcess(6));
    }
    EXPECT_TRUE(ClaimableByAnotherProcess(5));
}

TEST_F(InstanceClaimTest, UnusableFolderMakesTheClaimFail) {
    // A regular file where the folder should be makes the claim report failure with a non-empty
    // error.
    test::WriteText(dir / "file", "x");
    SetInstanceClaimFolder(dir / "file");
    InstanceClaim claim(1);
    EXPECT_FALSE(claim.Held());
    EXPECT_FALSE(claim.Error().empty());
}

TEST(InstanceClaimFolder, RuntimeFolderElseTmpOfTheUser) {
    // This is not a fixture test, so it sets the empty folder itself; XDG_RUNTIME_DIR is saved and
    // put back so later tests see the same environment.
    SetInstanceClaimFolder("");
    const char* old = std::getenv("XDG_RUNTIME_DIR");
    const std::string saved = old != nullptr ? old : "";
    ::setenv("XDG_RUNTIME_DIR", "/run/user/1234", 1);
    EXPECT_EQ(GetInstanceClaimFolder(), "/run/user/1234/zorvat");
    ::unsetenv("XDG_RUNTIME_DIR");
    EXPECT_EQ(GetInstanceClaimFolder(), "/tmp/zorvat-" + std::to_string(::getuid()));
    if (old != nullptr)
        ::setenv("XDG_RUNTIME_DIR", saved.c_str(), 1);
    // ClaimName gives the file name that the first test finds in the folder.
    EXPECT_EQ(InstanceClaim::ClaimName(7), "TavroRunningMutex-7");
}

} // namespace
} // namespace zorvat
