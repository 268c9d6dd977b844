// The simulator's random numbers: the normal deviates have the normal's moments and tails
// (the ziggurat's wedges and tail included), and streams repeat by seed and stream number.
#include "RandomStream.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

using sim::RandomStream;

TEST(RandomStreamTest, NormalDeviatesHaveTheNormalsMomentsAndTails) {
    RandomStream random(42);
    constexpr int Draws = 4'000'000;
    double sum = 0, squares = 0, fourth = 0;
    int beyond3 = 0, beyond4 = 0;
    for (int i = 0; i < Draws; ++i) {
        const double x = random.Normal();
        sum += x;
        squares += x * x;
        fourth += x * x * x * x;
        beyond3 += std::fabs(x) > 3;
        beyond4 += std::fabs(x) > 4;
    }
    EXPECT_NEAR(sum / Draws, 0, 0.002);
    EXPECT_NEAR(squares / Draws, 1, 0.003);
    EXPECT_NEAR(fourth / Draws, 3, 0.02);
    EXPECT_NEAR(beyond3 / double(Draws), 2.6998e-3, 0.1e-3); // 2 (1 - Phi(3))
    EXPECT_NEAR(beyond4 / double(Draws), 6.334e-5, 1.5e-5);  // 2 (1 - Phi(4)), the tail
}

TEST(RandomStreamTest, StreamsRepeatBySeedAndStreamNumber) {
    auto first = [](uint64_t seed, uint64_t stream) {
        RandomStream random(seed, stream);
        std::vector<uint64_t> bits;
        for (int i = 0; i < 4; ++i) {
            bits.push_back(random.Bits());
        }
        return bits;
    };
    EXPECT_EQ(first(7, 1), first(7, 1));
    EXPECT_NE(first(7, 1), first(7, 2));
    EXPECT_NE(first(7, 1), first(8, 1));
    EXPECT_NE(first(0, 0), first(0, 1));
    RandomStream random(3);
    for (int i = 0; i < 100000; ++i) {
        const double u = random.Uniform();
        ASSERT_GT(u, 0.0);
        ASSERT_LT(u, 1.0);
    }
}

} // namespace
