// The simulator's random numbers: the normal deviates have the normal's moments and tails
// (the ziggurat's wedges and tail included), and streams repeat by seed and stream number.
#include "RandomStream.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace {

using sim::RandomStream;

TEST(RandomStreamTest, NormalDeviatesHaveTheNormalsMomentsAndTails) {
    constexpr int Draws = 4'000'000;
    // Both kinds: one double a step, and single precision two a step (filled in odd counts,
    // so the lone last one is drawn too).
    for (bool single : {false, true}) {
        RandomStream random(42);
        std::vector<float> block(1001);
        size_t next = block.size();
        double sum = 0, squares = 0, fourth = 0;
        int beyond3 = 0, beyond4 = 0;
        for (int i = 0; i < Draws; ++i) {
            double x;
            if (single) {
                if (next == block.size()) {
                    random.FillNormal(block.data(), block.size());
                    next = 0;
                }
                x = block[next++];
            } else {
                x = random.Normal();
            }
            sum += x;
            squares += x * x;
            fourth += x * x * x * x;
            beyond3 += std::fabs(x) > 3;
            beyond4 += std::fabs(x) > 4;
        }
        EXPECT_NEAR(sum / Draws, 0, 0.002) << single;
        EXPECT_NEAR(squares / Draws, 1, 0.003) << single;
        EXPECT_NEAR(fourth / Draws, 3, 0.02) << single;
        EXPECT_NEAR(beyond3 / double(Draws), 2.6998e-3, 0.1e-3) << single; // 2 (1 - Phi(3))
        EXPECT_NEAR(beyond4 / double(Draws), 6.334e-5, 1.5e-5) << single;  // the tail
    }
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

namespace {

TEST(RandomStreamTest, SkippingDeviatesMovesTheStreamAsDrawingThem) {
    // Long enough for many draws outside the layers (wedges and tail) in each count.
    for (const size_t count : {size_t{1}, size_t{2}, size_t{1317}, size_t{100'000}}) {
        RandomStream drawn(7, 6), skipped(7, 6);
        std::vector<float> deviates(count);
        for (int round = 0; round < 20; ++round) {
            drawn.FillNormal(deviates.data(), count);
            skipped.SkipNormal(count);
            ASSERT_EQ(drawn.Bits(), skipped.Bits()) << count << " deviates, round " << round;
        }
    }
}

} // namespace
