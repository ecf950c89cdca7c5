// Test entry point: the folders the tests read from and write pictures to are
// those of this build unless the environment names others.
#include <gtest/gtest.h>

#include <cstdlib>

namespace {

void setDefault(const char* name, const char* value)
{
    if (std::getenv(name))
        return;
#ifdef _WIN32
    _putenv_s(name, value);
#else
    setenv(name, value, 0);
#endif
}

} // namespace

int main(int argc, char** argv)
{
    setDefault("KELVARA_SOURCE_DIR", KELVARA_TEST_SOURCE_DIR);
    setDefault("KELVARA_OUT_DIR", KELVARA_TEST_OUT_DIR);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
