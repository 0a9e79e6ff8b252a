// Instruction words checked against a standard SPARC assembler.
//
// Every word below was produced by GNU as for SPARC (sparc64-linux-gnu-as,
// dumped with sparc64-linux-gnu-objdump) from the equivalent standard syntax
// shown in the comment. This assembler writes memory operands as two plain
// operands and takes rd last for stores as well, so "st %r1, 8, %r4" is the
// standard "st %r4, [%r1+8]".
//
// ld uses op3 8 here, not the standard 0; GNU as knows op3 8 as the SPARC V9
// "ldsw", so the ld words come from ldsw. Branch displacements count from the
// instruction after the branch, so a branch here to the address A + 8 is the
// standard branch to .+4, and one to A - 12 the standard branch to .-16. The
// call displacement is the target's absolute word index, which equals the
// standard relative one for a call at address 0. andn (op3 13) and andncc
// (op3 29) have no standard counterpart and are checked field by field in
// EncoderTest.cpp.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "AssemblerTestSupport.h"

namespace velatrix {
namespace {

using testing_support::AssemblerTest;

struct ReferenceWord {
    const char* line;
    std::uint32_t word;
};

const std::vector<ReferenceWord> kFormat2And3Words = {
    {"ldsb %r1, %r2, %r4",        0xC8484002u},  // ldsb [%r1+%r2], %r4
    {"ldsb %r1, 8, %r4",          0xC8486008u},  // ldsb [%r1+8], %r4
    {"ldsb %r31, %r17, %r30",     0xFC4FC011u},  // ldsb [%r31+%r17], %r30
    {"ldsb %r31, -4096, %r30",    0xFC4FF000u},  // ldsb [%r31-4096], %r30
    {"ldsh %r1, %r2, %r4",        0xC8504002u},  // ldsh [%r1+%r2], %r4
    {"ldsh %r1, 8, %r4",          0xC8506008u},  // ldsh [%r1+8], %r4
    {"ldsh %r31, %r17, %r30",     0xFC57C011u},  // ldsh [%r31+%r17], %r30
    {"ldsh %r31, -4096, %r30",    0xFC57F000u},  // ldsh [%r31-4096], %r30
    {"ldub %r1, %r2, %r4",        0xC8084002u},  // ldub [%r1+%r2], %r4
    {"ldub %r1, 8, %r4",          0xC8086008u},  // ldub [%r1+8], %r4
    {"ldub %r31, %r17, %r30",     0xFC0FC011u},  // ldub [%r31+%r17], %r30
    {"ldub %r31, -4096, %r30",    0xFC0FF000u},  // ldub [%r31-4096], %r30
    {"lduh %r1, %r2, %r4",        0xC8104002u},  // lduh [%r1+%r2], %r4
    {"lduh %r1, 8, %r4",          0xC8106008u},  // lduh [%r1+8], %r4
    {"lduh %r31, %r17, %r30",     0xFC17C011u},  // lduh [%r31+%r17], %r30
    {"lduh %r31, -4096, %r30",    0xFC17F000u},  // lduh [%r31-4096], %r30
    {"ldd %r1, %r2, %r4",         0xC8184002u},  // ldd [%r1+%r2], %r4
    {"ldd %r1, 8, %r4",           0xC8186008u},  // ldd [%r1+8], %r4
    {"ldd %r31, %r17, %r30",      0xFC1FC011u},  // ldd [%r31+%r17], %r30
    {"ldd %r31, -4096, %r30",     0xFC1FF000u},  // ldd [%r31-4096], %r30
    {"swap %r1, %r2, %r4",        0xC8784002u},  // swap [%r1+%r2], %r4
    {"swap %r1, 8, %r4",          0xC8786008u},  // swap [%r1+8], %r4
    {"swap %r31, %r17, %r30",     0xFC7FC011u},  // swap [%r31+%r17], %r30
    {"swap %r31, -4096, %r30",    0xFC7FF000u},  // swap [%r31-4096], %r30
    {"stb %r1, %r2, %r4",         0xC8284002u},  // stb %r4, [%r1+%r2]
    {"stb %r1, 8, %r4",           0xC8286008u},  // stb %r4, [%r1+8]
    {"stb %r31, %r17, %r30",      0xFC2FC011u},  // stb %r30, [%r31+%r17]
    {"stb %r31, -4096, %r30",     0xFC2FF000u},  // stb %r30, [%r31-4096]
    {"sth %r1, %r2, %r4",         0xC8304002u},  // sth %r4, [%r1+%r2]
    {"sth %r1, 8, %r4",           0xC8306008u},  // sth %r4, [%r1+8]
    {"sth %r31, %r17, %r30",      0xFC37C011u},  // sth %r30, [%r31+%r17]
    {"sth %r31, -4096, %r30",     0xFC37F000u},  // sth %r30, [%r31-4096]
    {"st %r1, %r2, %r4",          0xC8204002u},  // st %r4, [%r1+%r2]
    {"st %r1, 8, %r4",            0xC8206008u},  // st %r4, [%r1+8]
    {"st %r31, %r17, %r30",       0xFC27C011u},  // st %r30, [%r31+%r17]
    {"st %r31, -4096, %r30",      0xFC27F000u},  // st %r30, [%r31-4096]
    {"std %r1, %r2, %r4",         0xC8384002u},  // std %r4, [%r1+%r2]
    {"std %r1, 8, %r4",           0xC8386008u},  // std %r4, [%r1+8]
    {"std %r31, %r17, %r30",      0xFC3FC011u},  // std %r30, [%r31+%r17]
    {"std %r31, -4096, %r30",     0xFC3FF000u},  // std %r30, [%r31-4096]
    {"add %r1, %r2, %r4",         0x88004002u},  // add %r1, %r2, %r4
    {"add %r1, 8, %r4",           0x88006008u},  // add %r1, 8, %r4
    {"add %r31, %r17, %r30",      0xBC07C011u},  // add %r31, %r17, %r30
    {"add %r31, -4096, %r30",     0xBC07F000u},  // add %r31, -4096, %r30
    {"and %r1, %r2, %r4",         0x88084002u},  // and %r1, %r2, %r4
    {"and %r1, 8, %r4",           0x88086008u},  // and %r1, 8, %r4
    {"and %r31, %r17, %r30",      0xBC0FC011u},  // and %r31, %r17, %r30
    {"and %r31, -4096, %r30",     0xBC0FF000u},  // and %r31, -4096, %r30
    {"or %r1, %r2, %r4",          0x88104002u},  // or %r1, %r2, %r4
    {"or %r1, 8, %r4",            0x88106008u},  // or %r1, 8, %r4
    {"or %r31, %r17, %r30",       0xBC17C011u},  // or %r31, %r17, %r30
    {"or %r31, -4096, %r30",      0xBC17F000u},  // or %r31, -4096, %r30
    {"orn %r1, %r2, %r4",         0x88304002u},  // orn %r1, %r2, %r4
    {"orn %r1, 8, %r4",           0x88306008u},  // orn %r1, 8, %r4
    {"orn %r31, %r17, %r30",      0xBC37C011u},  // orn %r31, %r17, %r30
    {"orn %r31, -4096, %r30",     0xBC37F000u},  // orn %r31, -4096, %r30
    {"udiv %r1, %r2, %r4",        0x88704002u},  // udiv %r1, %r2, %r4
    {"udiv %r1, 8, %r4",          0x88706008u},  // udiv %r1, 8, %r4
    {"udiv %r31, %r17, %r30",     0xBC77C011u},  // udiv %r31, %r17, %r30
    {"udiv %r31, -4096, %r30",    0xBC77F000u},  // udiv %r31, -4096, %r30
    {"umul %r1, %r2, %r4",        0x88504002u},  // umul %r1, %r2, %r4
    {"umul %r1, 8, %r4",          0x88506008u},  // umul %r1, 8, %r4
    {"umul %r31, %r17, %r30",     0xBC57C011u},  // umul %r31, %r17, %r30
    {"umul %r31, -4096, %r30",    0xBC57F000u},  // umul %r31, -4096, %r30
    {"smul %r1, %r2, %r4",        0x88584002u},  // smul %r1, %r2, %r4
    {"smul %r1, 8, %r4",          0x88586008u},  // smul %r1, 8, %r4
    {"smul %r31, %r17, %r30",     0xBC5FC011u},  // smul %r31, %r17, %r30
    {"smul %r31, -4096, %r30",    0xBC5FF000u},  // smul %r31, -4096, %r30
    {"sdiv %r1, %r2, %r4",        0x88784002u},  // sdiv %r1, %r2, %r4
    {"sdiv %r1, 8, %r4",          0x88786008u},  // sdiv %r1, 8, %r4
    {"sdiv %r31, %r17, %r30",     0xBC7FC011u},  // sdiv %r31, %r17, %r30
    {"sdiv %r31, -4096, %r30",    0xBC7FF000u},  // sdiv %r31, -4096, %r30
    {"sub %r1, %r2, %r4",         0x88204002u},  // sub %r1, %r2, %r4
    {"sub %r1, 8, %r4",           0x88206008u},  // sub %r1, 8, %r4
    {"sub %r31, %r17, %r30",      0xBC27C011u},  // sub %r31, %r17, %r30
    {"sub %r31, -4096, %r30",     0xBC27F000u},  // sub %r31, -4096, %r30
    {"xor %r1, %r2, %r4",         0x88184002u},  // xor %r1, %r2, %r4
    {"xor %r1, 8, %r4",           0x88186008u},  // xor %r1, 8, %r4
    {"xor %r31, %r17, %r30",      0xBC1FC011u},  // xor %r31, %r17, %r30
    {"xor %r31, -4096, %r30",     0xBC1FF000u},  // xor %r31, -4096, %r30
    {"xnor %r1, %r2, %r4",        0x88384002u},  // xnor %r1, %r2, %r4
    {"xnor %r1, 8, %r4",          0x88386008u},  // xnor %r1, 8, %r4
    {"xnor %r31, %r17, %r30",     0xBC3FC011u},  // xnor %r31, %r17, %r30
    {"xnor %r31, -4096, %r30",    0xBC3FF000u},  // xnor %r31, -4096, %r30
    {"sll %r1, %r2, %r4",         0x89284002u},  // sll %r1, %r2, %r4
    {"sll %r1, 5, %r4",           0x89286005u},  // sll %r1, 5, %r4
    {"sll %r31, %r17, %r30",      0xBD2FC011u},  // sll %r31, %r17, %r30
    {"sll %r31, 31, %r30",        0xBD2FE01Fu},  // sll %r31, 31, %r30
    {"srl %r1, %r2, %r4",         0x89304002u},  // srl %r1, %r2, %r4
    {"srl %r1, 5, %r4",           0x89306005u},  // srl %r1, 5, %r4
    {"srl %r31, %r17, %r30",      0xBD37C011u},  // srl %r31, %r17, %r30
    {"srl %r31, 31, %r30",        0xBD37E01Fu},  // srl %r31, 31, %r30
    {"sra %r1, %r2, %r4",         0x89384002u},  // sra %r1, %r2, %r4
    {"sra %r1, 5, %r4",           0x89386005u},  // sra %r1, 5, %r4
    {"sra %r31, %r17, %r30",      0xBD3FC011u},  // sra %r31, %r17, %r30
    {"sra %r31, 31, %r30",        0xBD3FE01Fu},  // sra %r31, 31, %r30
    {"addcc %r1, %r2, %r4",       0x88804002u},  // addcc %r1, %r2, %r4
    {"addcc %r1, 8, %r4",         0x88806008u},  // addcc %r1, 8, %r4
    {"addcc %r31, %r17, %r30",    0xBC87C011u},  // addcc %r31, %r17, %r30
    {"addcc %r31, -4096, %r30",   0xBC87F000u},  // addcc %r31, -4096, %r30
    {"andcc %r1, %r2, %r4",       0x88884002u},  // andcc %r1, %r2, %r4
    {"andcc %r1, 8, %r4",         0x88886008u},  // andcc %r1, 8, %r4
    {"andcc %r31, %r17, %r30",    0xBC8FC011u},  // andcc %r31, %r17, %r30
    {"andcc %r31, -4096, %r30",   0xBC8FF000u},  // andcc %r31, -4096, %r30
    {"orcc %r1, %r2, %r4",        0x88904002u},  // orcc %r1, %r2, %r4
    {"orcc %r1, 8, %r4",          0x88906008u},  // orcc %r1, 8, %r4
    {"orcc %r31, %r17, %r30",     0xBC97C011u},  // orcc %r31, %r17, %r30
    {"orcc %r31, -4096, %r30",    0xBC97F000u},  // orcc %r31, -4096, %r30
    {"orncc %r1, %r2, %r4",       0x88B04002u},  // orncc %r1, %r2, %r4
    {"orncc %r1, 8, %r4",         0x88B06008u},  // orncc %r1, 8, %r4
    {"orncc %r31, %r17, %r30",    0xBCB7C011u},  // orncc %r31, %r17, %r30
    {"orncc %r31, -4096, %r30",   0xBCB7F000u},  // orncc %r31, -4096, %r30
    {"udivcc %r1, %r2, %r4",      0x88F04002u},  // udivcc %r1, %r2, %r4
    {"udivcc %r1, 8, %r4",        0x88F06008u},  // udivcc %r1, 8, %r4
    {"udivcc %r31, %r17, %r30",   0xBCF7C011u},  // udivcc %r31, %r17, %r30
    {"udivcc %r31, -4096, %r30",  0xBCF7F000u},  // udivcc %r31, -4096, %r30
    {"umulcc %r1, %r2, %r4",      0x88D04002u},  // umulcc %r1, %r2, %r4
    {"umulcc %r1, 8, %r4",        0x88D06008u},  // umulcc %r1, 8, %r4
    {"umulcc %r31, %r17, %r30",   0xBCD7C011u},  // umulcc %r31, %r17, %r30
    {"umulcc %r31, -4096, %r30",  0xBCD7F000u},  // umulcc %r31, -4096, %r30
    {"smulcc %r1, %r2, %r4",      0x88D84002u},  // smulcc %r1, %r2, %r4
    {"smulcc %r1, 8, %r4",        0x88D86008u},  // smulcc %r1, 8, %r4
    {"smulcc %r31, %r17, %r30",   0xBCDFC011u},  // smulcc %r31, %r17, %r30
    {"smulcc %r31, -4096, %r30",  0xBCDFF000u},  // smulcc %r31, -4096, %r30
    {"sdivcc %r1, %r2, %r4",      0x88F84002u},  // sdivcc %r1, %r2, %r4
    {"sdivcc %r1, 8, %r4",        0x88F86008u},  // sdivcc %r1, 8, %r4
    {"sdivcc %r31, %r17, %r30",   0xBCFFC011u},  // sdivcc %r31, %r17, %r30
    {"sdivcc %r31, -4096, %r30",  0xBCFFF000u},  // sdivcc %r31, -4096, %r30
    {"subcc %r1, %r2, %r4",       0x88A04002u},  // subcc %r1, %r2, %r4
    {"subcc %r1, 8, %r4",         0x88A06008u},  // subcc %r1, 8, %r4
    {"subcc %r31, %r17, %r30",    0xBCA7C011u},  // subcc %r31, %r17, %r30
    {"subcc %r31, -4096, %r30",   0xBCA7F000u},  // subcc %r31, -4096, %r30
    {"xorcc %r1, %r2, %r4",       0x88984002u},  // xorcc %r1, %r2, %r4
    {"xorcc %r1, 8, %r4",         0x88986008u},  // xorcc %r1, 8, %r4
    {"xorcc %r31, %r17, %r30",    0xBC9FC011u},  // xorcc %r31, %r17, %r30
    {"xorcc %r31, -4096, %r30",   0xBC9FF000u},  // xorcc %r31, -4096, %r30
    {"xnorcc %r1, %r2, %r4",      0x88B84002u},  // xnorcc %r1, %r2, %r4
    {"xnorcc %r1, 8, %r4",        0x88B86008u},  // xnorcc %r1, 8, %r4
    {"xnorcc %r31, %r17, %r30",   0xBCBFC011u},  // xnorcc %r31, %r17, %r30
    {"xnorcc %r31, -4096, %r30",  0xBCBFF000u},  // xnorcc %r31, -4096, %r30
    {"save %r1, %r2, %r4",        0x89E04002u},  // save %r1, %r2, %r4
    {"save %r1, 8, %r4",          0x89E06008u},  // save %r1, 8, %r4
    {"save %r31, %r17, %r30",     0xBDE7C011u},  // save %r31, %r17, %r30
    {"save %r31, -4096, %r30",    0xBDE7F000u},  // save %r31, -4096, %r30
    {"restore %r1, %r2, %r4",     0x89E84002u},  // restore %r1, %r2, %r4
    {"restore %r1, 8, %r4",       0x89E86008u},  // restore %r1, 8, %r4
    {"restore %r31, %r17, %r30",  0xBDEFC011u},  // restore %r31, %r17, %r30
    {"restore %r31, -4096, %r30", 0xBDEFF000u},  // restore %r31, -4096, %r30
    {"ld %r1, %r2, %r4",          0xC8404002u},  // ldsw [%r1+%r2], %r4
    {"ld %r1, 4095, %r4",         0xC8406FFFu},  // ldsw [%r1+4095], %r4
    {"ld %r31, %r17, %r30",       0xFC47C011u},  // ldsw [%r31+%r17], %r30
    {"ld %r31, -1, %r30",         0xFC47FFFFu},  // ldsw [%r31-1], %r30
    {"sethi 4, %r1",              0x03000004u},  // sethi 4, %r1
    {"sethi 0, %r0",              0x01000000u},  // sethi 0, %r0
    {"sethi 4194303, %r31",       0x3F3FFFFFu},  // sethi 4194303, %r31
    {"sethi 1000, %r9",           0x130003E8u},  // sethi 1000, %r9
    {"jmpl %r31, %r0",            0x81C7C000u},  // jmpl %r31, %r0
    {"jmpl %r1, %r15",            0x9FC04000u},  // jmpl %r1, %r15
    {"jmpl %r0, %r31",            0xBFC00000u},  // jmpl %r0, %r31
    {"jmpl %r20, %r7",            0x8FC50000u},  // jmpl %r20, %r7
};

TEST_F(AssemblerTest, Format2And3WordsMatchTheStandardAssembler) {
    for (const ReferenceWord& ref : kFormat2And3Words) {
        SCOPED_TRACE(std::string("line: [") + ref.line + "]");
        std::uint32_t word = 0;
        ASSERT_EQ(assembler->EncodeInstruction(ref.line, 0, word), 0);
        EXPECT_EQ(word, ref.word) << std::hex << "got 0x" << word << ", want 0x" << ref.word;
    }
}

struct ReferenceTransfer {
    const char* line;
    std::int32_t address;
    std::int32_t target;
    std::uint32_t word;
};

const std::vector<ReferenceTransfer> kTransferWords = {
    {"ba L", 0, 8, 0x10800001u},      // ba .+4
    {"ba L", 16, 4, 0x10BFFFFCu},     // ba .-16
    {"bne L", 100, 108, 0x12800001u}, // bne .+4
    {"bne L", 12, 0, 0x12BFFFFCu},    // bne .-16
    {"be L", 0, 8, 0x02800001u},      // be .+4
    {"be L", 40, 28, 0x02BFFFFCu},    // be .-16
    {"ble L", 0, 8, 0x04800001u},     // ble .+4
    {"ble L", 12, 0, 0x04BFFFFCu},    // ble .-16
    {"bcc L", 0, 8, 0x1A800001u},     // bcc .+4
    {"bcc L", 12, 0, 0x1ABFFFFCu},    // bcc .-16
    {"bcs L", 0, 8, 0x0A800001u},     // bcs .+4
    {"bcs L", 12, 0, 0x0ABFFFFCu},    // bcs .-16
    {"bneg L", 0, 8, 0x0C800001u},    // bneg .+4
    {"bneg L", 12, 0, 0x0CBFFFFCu},   // bneg .-16
    {"bvc L", 0, 8, 0x1E800001u},     // bvc .+4
    {"bvc L", 12, 0, 0x1EBFFFFCu},    // bvc .-16
    {"bvs L", 0, 8, 0x0E800001u},     // bvs .+4
    {"bvs L", 12, 0, 0x0EBFFFFCu},    // bvs .-16
    {"call L", 0, 12, 0x40000003u},   // call .+12
    {"call L", 0, 4000, 0x400003E8u}, // call .+4000
};

TEST_F(AssemblerTest, BranchAndCallWordsMatchTheStandardAssembler) {
    for (const ReferenceTransfer& ref : kTransferWords) {
        SCOPED_TRACE(std::string("line: [") + ref.line + "] at " + std::to_string(ref.address) + " to " +
                     std::to_string(ref.target));
        defineLabels({{"L", ref.target}});
        std::uint32_t word = 0;
        ASSERT_EQ(assembler->EncodeInstruction(ref.line, ref.address, word), 0);
        EXPECT_EQ(word, ref.word) << std::hex << "got 0x" << word << ", want 0x" << ref.word;
    }
}

}  // namespace
}  // namespace velatrix
