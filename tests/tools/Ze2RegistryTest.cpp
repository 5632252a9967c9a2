/*
 * Tests ze2's version output, its usage errors, and its registry get/set and game commands. Every
 * run goes through the fixture, which puts the binary path first. It also points
 * BRAKKENTIV_REGISTRY at a file inside the fixture's own temporary folder, so each test reads and
 * writes only its own registry file.
 */
#include "TestUtil.h"
#include "core/Version.h"

#include <gtest/gtest.h>

namespace
{
class Ze2Test : public ::testing::Test
{
protected:
    TRunResult Run(std::vector<std::string> args)
    {
        args.insert(args.begin(), ZE2_BINARY);
        return RunProgram(args, {"BRAKKENTIV_REGISTRY=" + Dir.File("registry")});
    }
    TTempDir Dir;
};
} // namespace

TEST_F(Ze2Test, VersionAndUsage)
{
    const TRunResult v = Run({"--version"});
    EXPECT_EQ(v.ExitCode, 0);
    EXPECT_EQ(v.Out, std::string("ze2 ") + BrakkenTivVersion + "\n");
    EXPECT_EQ(Run({}).ExitCode, 2);
    EXPECT_EQ(Run({"no-such-command"}).ExitCode, 2);
    // A get with no value name, and a set whose value is not a number under --integer, both exit
    // with 2.
    EXPECT_EQ(Run({"registry", "get", "only-key"}).ExitCode, 2);
    EXPECT_EQ(Run({"registry", "set", "\\K", "n", "x", "--integer"}).ExitCode, 2);
}

TEST_F(Ze2Test, RegistryValuesRoundTripWithoutRegardToCase)
{
    const std::string key = "\\SOFTWARE\\Vellmoor\\ZE2\\options";
    EXPECT_EQ(Run({"registry", "set", key, "Version", "0.9.4"}).ExitCode, 0);
    EXPECT_EQ(Run({"registry", "set", key, "Usage", "12", "--integer"}).ExitCode, 0);
    EXPECT_EQ(Run({"registry", "set", key, "Quiet", "true", "--bool"}).ExitCode, 0);
    // Key paths and value names match regardless of case, and a --bool value reads back as 1.
    EXPECT_EQ(Run({"registry", "get", "\\software\\vellmoor\\ze2\\OPTIONS", "version"}).Out,
              "0.9.4\n");
    EXPECT_EQ(Run({"registry", "get", key, "usage"}).Out, "12\n");
    EXPECT_EQ(Run({"registry", "get", key, "Quiet"}).Out, "1\n");
    const TRunResult missing = Run({"registry", "get", key, "Nothing"});
    EXPECT_EQ(missing.ExitCode, 1);
    EXPECT_EQ(missing.Out, "");
    EXPECT_NE(missing.Err, "");
}

TEST_F(Ze2Test, GameReportsThePathAndWhetherTheGameIsThere)
{
    TRunResult r = Run({"game"});
    EXPECT_EQ(r.ExitCode, 0);
    // With no install path stored, path is empty and found is 0.
    EXPECT_EQ(r.Out, "path\t\nfound\t0\n");

    const std::string game = Dir.MakeDir("Hovrax") + "/";
    Run({"registry", "set", "\\Software\\Qorva\\Hovrax\\Install", "Path", game});
    EXPECT_EQ(Run({"game"}).Out, "path\t" + game + "\nfound\t0\n");
    // found turns to 1 only once Data/Common.pak exists under the stored path.
    Dir.Write("Hovrax/Data/Common.pak", "pak");
    EXPECT_EQ(Run({"game"}).Out, "path\t" + game + "\nfound\t1\n");
}
