#include <gtest/gtest.h>
TEST(MciWindowPlaceholder, Builds) {}
