/*
 * Checks the multiplexer, shifter, sign extender, bit selector and ALU against hand-picked cases
 * that can be worked out on paper. A test builds a component, wires it to a local Inputs and calls
 * evaluate(), which stores the input values, runs compute() and returns output 0. The table tests
 * build a new component for each row, so no row depends on the outputs of the one before.
 */
#include <gtest/gtest.h>

#include <climits>

#include "Harness.h"
#include "components/Alu.h"
#include "components/BitSelector.h"
#include "components/Mux.h"
#include "components/Shifter.h"
#include "components/SignExtender.h"

namespace velatrix {
namespace {

using testing::evaluate;
using testing::Inputs;

TEST(MuxTest, SelectsDataInputOnePlusSelectAndZeroOutOfRange) {
    Mux m(0, 4, "mux");
    Inputs in;
    in.wire(m);
    // Input 0 is the select and the data start at input 1, so select 2 returns the 30 at input 3.
    // The constructor's 4 counts the select too, which leaves 0 to 2 as valid selects.
    EXPECT_EQ(evaluate(m, in, {2, 10, 20, 30}), 30);
    EXPECT_EQ(evaluate(m, in, {0, 10, 20, 30}), 10);
    EXPECT_EQ(evaluate(m, in, {3, 10, 20, 30, 40}), 0);  // input 4 is not a data input
    // 1 + select would be 0 here, the select's own input, yet the result must be 0 and not -1.
    EXPECT_EQ(evaluate(m, in, {-1, 10, 20, 30}), 0);
    EXPECT_EQ(evaluate(m, in, {INT32_MAX, 10, 20, 30}), 0);
}

TEST(ShifterTest, ShiftsLeftOrArithmeticallyRight) {
    struct Case { std::int32_t amount, input, expected; };
    // A positive amount shifts left, a negative one right: -16 by 3 gives -2. INT32_MIN stands for
    // a count of 2^31, a multiple of 32, so -8 stays as it is.
    const Case cases[] = {
        {2, 5, 20}, {-3, -16, -2}, {0, -7, -7}, {10, 4096, 4194304}, {2, INT32_MIN, 0},
        {33, 1, 2}, {INT32_MIN, -8, -8},  // counts modulo 32
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.amount);
        Shifter s(0, c.amount, "sh");
        Inputs in;
        in.wire(s);
        EXPECT_EQ(evaluate(s, in, {c.input}), c.expected);
    }
}

TEST(SignExtenderTest, CopiesTheSignBitUpward) {
    struct Case { std::int32_t signBit, input, expected; };
    // Bits above the sign bit are replaced whatever they held: with sign bit 12, 0x2000 | 7 loses
    // bit 13 and gives 7.
    const Case cases[] = {
        {12, 4096, -4096}, {12, 4095, 4095}, {12, 0x7FFFF000 | 5, 5 - 4096}, {12, 0x2000 | 7, 7},
        {21, 0x3FFFFF, -1}, {21, 0x1FFFFF, 0x1FFFFF}, {31, -5, -5}, {0, 1, -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.input);
        SignExtender s(0, c.signBit, "se");
        Inputs in;
        in.wire(s);
        EXPECT_EQ(evaluate(s, in, {c.input}), c.expected);
    }
}

TEST(BitSelectorTest, ExtractsTheFieldRightAligned) {
    struct Case { std::int32_t low, high, input, expected; };
    // The result is filled with zeros above the field: bits 29, 27 and 26 land on 4, 2 and 1, so
    // 16 + 4 + 2 = 22.
    const Case cases[] = {
        {25, 29, static_cast<std::int32_t>(0xAC000000u), 22},  // bits 31, 29, 27, 26
        {0, 31, -1, -1}, {31, 31, INT32_MIN, 1}, {22, 31, -1, 1023}, {5, 5, 32, 1},
        {6, 5, -1, 0},  // low above high
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.low);
        BitSelector b(0, 0, c.low, c.high, "bs");
        Inputs in;
        in.wire(b);
        EXPECT_EQ(evaluate(b, in, {c.input}), c.expected);
    }
}

TEST(AluTest, OperationsAndConditionCodes) {
    struct Case { std::int32_t code, a, b, result, flags; };
    constexpr std::int32_t kKeep = 99;  // flags left as they were
    // Bit 4 of the code asks for flags, so 18 is operation 2 with flags. Flag 8 marks a negative
    // result, 4 a zero one.
    const Case cases[] = {
        {18, INT32_MAX, 1, INT32_MIN, 8},  // add with flags, wraps
        {19, 7, 7, 0, 4},                  // subtract with flags
        {3, 1, 2, -1, kKeep},              // subtract without flags
        {7, -8, 1, -4, kKeep},             // arithmetic shift right
        {6, 1, 33, 2, kKeep},              // shift count modulo 32
        {8, 0, 0, -1, kKeep},              // nand
        {9, 0, 0, -1, kKeep},              // nor
        {0, 12, 10, 8, kKeep},
        {1, 12, 10, 14, kKeep},
        {4, 65536, 65536, 0, kKeep},       // low 32 bits of the product
        {20, -7, 2, -14, 8},
        {5, -7, 2, -3, kKeep},             // truncates toward zero
        {21, 5, 0, 0, 4},                  // division by zero gives 0
        {21, INT32_MIN, -1, INT32_MIN, 8}, // the one overflowing quotient
        {10, 3, 4, 0, kKeep}, {15, 3, 4, 0, kKeep}, {26, 3, 4, 0, 4},
        {18 + 32, 1, 1, 2, 0},             // higher bits ignored
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.code);
        Alu alu(2, 0, "ALU");
        Inputs in;
        in.wire(alu);
        // Set before compute(), so a code that asks for no flags must leave the 99 untouched.
        alu.setOutput(1, kKeep);
        EXPECT_EQ(evaluate(alu, in, {c.code, c.a, c.b}), c.result);
        EXPECT_EQ(alu.out(1), c.flags);
    }
}

}  // namespace
}  // namespace velatrix
