/*
 * Builds the file from the inside out: each table goes into its own byte buffer, and a finished
 * buffer is copied into its parent behind a tag and its length. The tables refer to each other by
 * index, so headers, zones and generators have to be appended in matching order and number. Values
 * from the shape are written unchecked, even where they point outside the tables or the sample.
 */
#include "TinySoundFont.h"

#include <cmath>
#include <cstring>
#include <string>

namespace {

constexpr double twoPi = 6.283185307179586;

struct Writer {
    std::vector<uint8_t> bytes;
    void u8(uint8_t v) { bytes.push_back(v); }
    void u16(uint16_t v)
    {
        u8(static_cast<uint8_t>(v));
        u8(static_cast<uint8_t>(v >> 8));
    }
    void u32(uint32_t v)
    {
        u16(static_cast<uint16_t>(v));
        u16(static_cast<uint16_t>(v >> 16));
    }
    // Byte by byte: gcc 12's -O2 mistakes a four-byte range insert for an
    // overflow (-Wstringop-overflow) in the sanitizer builds.
    void id(const char* s)
    {
        for (int i = 0; i < 4; ++i)
            u8(static_cast<uint8_t>(s[i]));
    }
    void name(const char* s)
    {
        // Names fill exactly 20 bytes; copying at most 19 leaves a closing zero even for a longer
        // name.
        char n[20] = {};
        std::strncpy(n, s, 19);
        for (char c : n)
            u8(static_cast<uint8_t>(c));
    }
    void chunk(const char* tag, const Writer& body)
    {
        id(tag);
        // The length leaves out the padding byte: a body of 5 bytes is stored as length 5 followed
        // by 6 bytes. An enclosing chunk does count it, as it copies the padded bytes.
        u32(static_cast<uint32_t>(body.bytes.size()));
        bytes.insert(bytes.end(), body.bytes.begin(), body.bytes.end());
        if (body.bytes.size() & 1)
            u8(0);
    }
    void list(const char* type, const Writer& body)
    {
        Writer inner;
        // The list type is part of the body, so the list's length includes these four bytes.
        inner.id(type);
        inner.bytes.insert(inner.bytes.end(), body.bytes.begin(), body.bytes.end());
        chunk("LIST", inner);
    }
    void gen(uint16_t oper, int16_t amount)
    {
        u16(oper);
        u16(static_cast<uint16_t>(amount));
    }
    void range(uint16_t oper, uint8_t lo, uint8_t hi)
    {
        u16(oper);
        u8(lo);
        u8(hi);
    }
};

} // namespace

std::vector<uint8_t> buildTinySoundFont(const TinyFontShape& shape)
{
    Writer info;
    Writer ifil;
    ifil.u16(shape.ifilMajor);
    ifil.u16(1);
    info.chunk("ifil", ifil);

    Writer smpl;
    // A period is 100 frames, so the default loop from 100 to 900 spans eight whole periods and
    // joins without a jump.
    for (int i = 0; i < 1000; ++i)
        smpl.u16(static_cast<uint16_t>(static_cast<int16_t>(std::lround(16000 * std::sin(twoPi * i / 100.0)))));
    for (int i = 0; i < 46; ++i)
        smpl.u16(0);
    Writer sdta;
    sdta.chunk("smpl", smpl);

    // Presets: melodic (zone 0), drums (zone 1), terminal.
    Writer phdr, pbag, pmod, pgen;
    phdr.name("Sine");
    // Program, bank, first zone, then three reserved fields. A preset's zones end where the next
    // header's begin, hence the terminal record.
    phdr.u16(0), phdr.u16(0), phdr.u16(0), phdr.u32(0), phdr.u32(0), phdr.u32(0);
    phdr.name("Kit");
    phdr.u16(0), phdr.u16(128), phdr.u16(1), phdr.u32(0), phdr.u32(0), phdr.u32(0);
    phdr.name("EOP");
    phdr.u16(0), phdr.u16(0), phdr.u16(2), phdr.u32(0), phdr.u32(0), phdr.u32(0);
    pbag.u16(0), pbag.u16(0);
    pbag.u16(1), pbag.u16(0);
    pbag.u16(2), pbag.u16(0);
    pgen.gen(41, static_cast<int16_t>(shape.instrumentInZone));
    pgen.gen(41, 1);
    pgen.gen(0, 0);
    for (int i = 0; i < 10; ++i)
        pmod.u8(0);

    // Instruments: "Sine" one looped zone; "Hats" keys 42 and 46, class 1.
    Writer inst, ibag, imod, igen;
    inst.name("Sine");
    inst.u16(0);
    inst.name("Hats");
    inst.u16(1);
    inst.name("EOI");
    inst.u16(3);
    // Index of the next zone's first generator: 0, 3, 8, then 13 for the terminal. Adding a
    // generator to a zone means raising its step too.
    uint16_t g = 0;
    ibag.u16(g), ibag.u16(0);
    igen.gen(54, 1); // continuous loop
    igen.gen(38, shape.releaseTimecents);
    igen.gen(53, static_cast<int16_t>(shape.sampleIdInZone));
    g += 3;
    for (uint8_t key : {42, 46}) {
        ibag.u16(g), ibag.u16(0);
        // The format wants the key range first in a zone and the sample last.
        igen.range(43, key, key);
        igen.gen(57, 1);
        igen.gen(54, 1);
        igen.gen(38, shape.releaseTimecents);
        igen.gen(53, static_cast<int16_t>(shape.sampleIdInZone));
        g += 5;
    }
    ibag.u16(g), ibag.u16(0);
    igen.gen(0, 0);
    for (int i = 0; i < 10; ++i)
        imod.u8(0);

    Writer shdr;
    shdr.name("sine440");
    shdr.u32(shape.sampleStart), shdr.u32(shape.sampleEnd), shdr.u32(shape.loopStart), shdr.u32(shape.loopEnd);
    // 44000 frames a second over 100 a period gives 440 Hz.
    shdr.u32(44000);
    shdr.u8(69), shdr.u8(0), shdr.u16(0), shdr.u16(shape.sampleType);
    shdr.name("EOS");
    // With the 20-byte name this completes a 46-byte record.
    for (int i = 0; i < 26; ++i)
        shdr.u8(0);

    Writer pdta;
    pdta.chunk("phdr", phdr);
    pdta.chunk("pbag", pbag);
    pdta.chunk("pmod", pmod);
    pdta.chunk("pgen", pgen);
    pdta.chunk("inst", inst);
    pdta.chunk("ibag", ibag);
    pdta.chunk("imod", imod);
    pdta.chunk("igen", igen);
    pdta.chunk("shdr", shdr);

    Writer body;
    body.id("sfbk");
    body.list("INFO", info);
    body.list("sdta", sdta);
    body.list("pdta", pdta);
    Writer file;
    file.chunk("RIFF", body);
    return file.bytes;
}

long findChunk(const std::vector<uint8_t>& file, const char* id)
{
    std::string all(file.begin(), file.end());
    // Finds the first match anywhere in the raw bytes, list types included; the chunk's length
    // starts four bytes further on.
    size_t at = all.find(id);
    return at == std::string::npos ? -1 : static_cast<long>(at);
}
