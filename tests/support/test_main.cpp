// The test programs' main: GoogleTest's own, but with its trace thread started first.
#include <gtest/gtest.h>

int main(int argc, char** argv)
{
    testing::InitGoogleTest(&argc, argv);
    // GoogleTest on Windows watches each thread that uses traces with a thread of its own, which
    // it starts at the first trace, often in the last case. Under Wine, a thread still starting
    // as the process exits can crash the process after every case has passed; started here,
    // it has the whole run to start in.
    {
        SCOPED_TRACE("the cases begin");
    }
    return RUN_ALL_TESTS();
}
