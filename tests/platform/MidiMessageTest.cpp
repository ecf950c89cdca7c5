// The MIDI message everyone shares: byte streams as ports deliver them read
// into whole messages, and the length and unpacking that the devices and the
// engine rely on. No device: bytes in, words out.
#include "platform/MidiMessage.h"

#include <gtest/gtest.h>

#include <cctype>
#include <string>
#include <vector>

namespace {

// Each expected word packs its message with the status byte lowest, so the bytes 0x90, 60, 100
// give 0x643C90 (60 is 0x3C, 100 is 0x64).
struct StreamCase {
    const char* name;
    std::vector<uint8_t> bytes;
    std::vector<uint32_t> messages;
};

// Feeds a whole stream through one new reader. Running status and half-read messages carry over
// from byte to byte within a case but cannot leak into the next one.
std::vector<uint32_t> read(const std::vector<uint8_t>& bytes)
{
    plat::MidiStreamReader reader;
    std::vector<uint32_t> out;
    for (uint8_t b : bytes) {
        uint32_t m = 0;
        // One byte completes at most one message, and m counts only when feed returns true. The
        // order of out is therefore the order of completion, which is why a clock byte inside a
        // note-on is listed before the note.
        if (reader.feed(b, m))
            out.push_back(m);
    }
    return out;
}

const StreamCase streamCases[] = {
    {"whole messages of two and three bytes", {0x90, 60, 100, 0xC3, 40, 0xB0, 64, 127}, {0x643C90, 0x28C3, 0x7F40B0}},
    {"running status repeats the last channel status",
     {0x90, 60, 100, 62, 90, 60, 0, 0xC0, 5, 6},
     {0x643C90, 0x5A3E90, 0x003C90, 0x05C0, 0x06C0}},
    {"a clock byte inside a note-on comes first and leaves the note whole",
     {0x90, 0xF8, 60, 0xF8, 100},
     {0xF8, 0xF8, 0x643C90}},
    {"active sensing between running-status notes keeps the running status",
     {0x80, 60, 0, 0xFE, 62, 0},
     {0x003C80, 0xFE, 0x003E80}},
    {"system exclusive is passed over whole, a clock inside it still comes",
     {0xF0, 0x7E, 0x7F, 0xF8, 0x09, 0x01, 0xF7, 0x90, 60, 100},
     {0xF8, 0x643C90}},
    {"system exclusive ends running status", {0x90, 60, 100, 0xF0, 1, 2, 0xF7, 61, 100}, {0x643C90}},
    {"a status byte cuts a message short: its bytes so far are dropped", {0x90, 60, 0xB0, 7, 100}, {0x6407B0}},
    {"data bytes before any status are dropped", {60, 100, 0x90, 60, 100}, {0x643C90}},
    {"a system common message ends running status", {0xE0, 0, 64, 0xF3, 2, 1, 2}, {0x4000E0, 0x02F3}},
    {"song position carries two bytes, tune request none", {0xF2, 1, 2, 0xF6}, {0x0201F2, 0xF6}},
};

class Stream : public ::testing::TestWithParam<StreamCase> {};

TEST_P(Stream, IsReadIntoWholeMessages)
{
    EXPECT_EQ(read(GetParam().bytes), GetParam().messages);
}

INSTANTIATE_TEST_SUITE_P(MidiMessage, Stream, ::testing::ValuesIn(streamCases), [](const auto& info) {
    // "a clock byte" -> AClockByte
    std::string name;
    // GoogleTest accepts only letters, digits and underscores in a case name, so the sentence is
    // squeezed into capitalised words and its punctuation is dropped.
    bool wordStart = true;
    for (const char* c = info.param.name; *c; ++c) {
        // std::isalnum and std::toupper are undefined for negative values other than EOF, which a
        // plain char could hold.
        const auto ch = static_cast<unsigned char>(*c);
        if (std::isalnum(ch))
            name += static_cast<char>(wordStart ? std::toupper(ch) : ch);
        // Only a space starts a new word, so "note-on" becomes Noteon, with no capital after the
        // hyphen.
        wordStart = ch == ' ';
    }
    return name;
});

// What an output port sends for a word: the bytes of its message alone, none
// for what is no short message.
TEST(MidiMessage, AWordBecomesTheBytesOfItsMessage)
{
    struct Case {
        uint32_t word;
        std::vector<uint8_t> bytes;
    };
    // The status byte decides how many bytes come out: 0xFF28C0 gives two, since a program change
    // has one data byte. Data bytes keep seven bits and the top byte is ignored, so 0x80BCFF90
    // gives 0x90, 0x7F, 0x3C.
    const Case cases[] = {
        {0x643C90, {0x90, 60, 100}},
        {0xFF28C0, {0xC0, 40}},
        {0x7F00E5, {0xE5, 0, 127}},
        {0x0201F2, {0xF2, 1, 2}},
        {0x05F3, {0xF3, 5}},
        {0xF8, {0xF8}},
        {0x3C, {}},
        {0xF0, {}},
        {0xF7, {}},
        {0x80BCFF90, {0x90, 0x7F, 0x3C}},
    };
    for (const Case& c : cases) {
        uint8_t bytes[3];
        const size_t n = plat::bytesOf(c.word, bytes);
        EXPECT_EQ(std::vector<uint8_t>(bytes, bytes + n), c.bytes) << std::hex << c.word;
    }
}

// Tries both edges of the channel range, 0x80 to 0xEF, so that neither a data byte nor a system
// message gets through.
TEST(MidiMessage, OnlyChannelMessagesPassTheInputFilter)
{
    EXPECT_FALSE(plat::isChannelMessage(0x7F));
    EXPECT_TRUE(plat::isChannelMessage(0x80));
    EXPECT_TRUE(plat::isChannelMessage(0xEF));
    EXPECT_FALSE(plat::isChannelMessage(0xF0));
    EXPECT_FALSE(plat::isChannelMessage(0xF8));
    EXPECT_FALSE(plat::isChannelMessage(0xFE));
}

} // namespace
