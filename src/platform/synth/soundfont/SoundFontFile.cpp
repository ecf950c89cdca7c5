// Reading a SoundFont 2 file: the RIFF chunks, then the nine tables of the
// preset data, each record checked before it is used.
//
// Contents
//   bytes      little-endian reads inside a checked span
//   chunks     RIFF walk: INFO, sdta (smpl), pdta
//   tables     the nine pdta tables, their sizes and cross-indexes
//   zones      generators and modulators of preset and instrument zones
//   read       readSoundFont
#include "SoundFontFile.h"

#include <algorithm>
#include <cstring>

namespace sf2 {
namespace {

// ---- bytes ----------------------------------------------------------------

struct Span {
    const uint8_t* p = nullptr;
    size_t n = 0;
};

uint16_t u16(const uint8_t* p)
{
    return static_cast<uint16_t>(p[0] | p[1] << 8);
}

int16_t s16(const uint8_t* p)
{
    return static_cast<int16_t>(u16(p));
}

uint32_t u32(const uint8_t* p)
{
    return static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 | static_cast<uint32_t>(p[2]) << 16 |
           static_cast<uint32_t>(p[3]) << 24;
}

bool isId(const uint8_t* p, const char* id)
{
    return std::memcmp(p, id, 4) == 0;
}

// ---- chunks ---------------------------------------------------------------

// The sub-chunks of a LIST or RIFF body; false when one runs past the end.
template <typename Visit> bool walkChunks(Span body, Visit visit)
{
    size_t at = 0;
    while (body.n - at >= 8) {
        const uint8_t* head = body.p + at;
        uint32_t size = u32(head + 4);
        if (size > body.n - at - 8)
            return false;
        visit(head, Span{head + 8, size});
        // Chunks start on even offsets: an odd size is followed by a pad byte.
        at += 8 + static_cast<size_t>(size) + (size & 1);
        if (at > body.n)
            break;
    }
    return true;
}

// ---- tables ---------------------------------------------------------------

struct Table {
    Span span;
    size_t recordSize = 0;
    size_t count() const { return span.n / recordSize; }
    const uint8_t* at(size_t i) const { return span.p + i * recordSize; }
};

constexpr size_t phdrSize = 38, bagSize = 4, modSize = 10, genSize = 4, instSize = 22, shdrSize = 46;

// The default of every generator at instrument level; preset level adds to it.
void setGenDefaults(float* gen)
{
    std::fill(gen, gen + GenCount, 0.0f);
    for (Gen g : {ModLfoDelay, VibLfoDelay, ModEnvDelay, ModEnvAttack, ModEnvHold, ModEnvDecay, ModEnvRelease,
                  VolEnvDelay, VolEnvAttack, VolEnvHold, VolEnvDecay, VolEnvRelease})
        gen[g] = -12000;
    gen[FilterFc] = 13500;
    gen[KeyNum] = -1;
    gen[Velocity] = -1;
    gen[OverridingRootKey] = -1;
    gen[ScaleTuning] = 100;
}

// Generators the format allows only in instrument zones: a preset zone's are
// ignored.
bool instrumentOnly(uint16_t g)
{
    switch (g) {
    case StartAddrOffset:
    case EndAddrOffset:
    case StartLoopOffset:
    case EndLoopOffset:
    case StartAddrCoarse:
    case EndAddrCoarse:
    case StartLoopCoarse:
    case EndLoopCoarse:
    case KeyNum:
    case Velocity:
    case SampleModes:
    case ExclusiveClass:
    case OverridingRootKey:
        return true;
    default:
        return false;
    }
}

// ---- zones ----------------------------------------------------------------

struct ZoneSource {
    Table bags, gens, mods;
    uint16_t terminalGen; // Instrument or SampleId
    size_t targetCount;   // instruments or samples
    bool presetLevel;
};

bool sameModulator(const Modulator& a, const Modulator& b)
{
    return a.source == b.source && a.dest == b.dest && a.amountSource == b.amountSource && a.transform == b.transform;
}

// The zones of bags [bagFirst, bagEnd): a first zone without the terminal
// generator is the global zone, whose generators and modulators every other
// zone starts from; other zones without it are skipped, as the format says.
bool readZones(const ZoneSource& src, size_t bagFirst, size_t bagEnd, std::vector<Zone>& zones,
               std::vector<Modulator>& modulators, uint32_t& zoneFirst, uint32_t& zoneCount, std::string& error)
{
    zoneFirst = static_cast<uint32_t>(zones.size());
    Zone global;
    if (src.presetLevel)
        std::fill(global.gen, global.gen + GenCount, 0.0f);
    else
        setGenDefaults(global.gen);
    std::vector<Modulator> globalMods;
    for (size_t b = bagFirst; b < bagEnd; ++b) {
        size_t genFirst = u16(src.bags.at(b)), genEnd = u16(src.bags.at(b + 1));
        size_t modFirst = u16(src.bags.at(b) + 2), modEnd = u16(src.bags.at(b + 1) + 2);
        if (genFirst > genEnd || genEnd > src.gens.count() || modFirst > modEnd || modEnd > src.mods.count()) {
            error = "pdta: a zone's generator or modulator index is out of order or past its table";
            return false;
        }
        Zone z = global;
        z.target = -1;
        for (size_t g = genFirst; g < genEnd; ++g) {
            const uint8_t* rec = src.gens.at(g);
            uint16_t oper = u16(rec);
            if (oper == KeyRange) {
                z.keyLo = std::min<uint8_t>(rec[2], 127);
                z.keyHi = std::min<uint8_t>(rec[3], 127);
            } else if (oper == VelRange) {
                z.velLo = std::min<uint8_t>(rec[2], 127);
                z.velHi = std::min<uint8_t>(rec[3], 127);
            } else if (oper == src.terminalGen) {
                size_t target = u16(rec + 2);
                if (target >= src.targetCount) {
                    error = src.presetLevel ? "pdta: a preset zone names an instrument past the table"
                                            : "pdta: an instrument zone names a sample past the table";
                    return false;
                }
                z.target = static_cast<int>(target);
                break; // generators after the terminal one are ignored
            } else if (oper < GenCount && !(src.presetLevel && instrumentOnly(oper))) {
                float v = s16(rec + 2);
                // FluidSynth scales initial attenuation set in the file by 0.4 at
                // both levels, as the hardware the format came from did.
                if (oper == Attenuation)
                    v *= 0.4f;
                z.gen[oper] = v;
            }
        }
        std::vector<Modulator> mods = globalMods;
        for (size_t m = modFirst; m < modEnd; ++m) {
            const uint8_t* rec = src.mods.at(m);
            Modulator mod{u16(rec), u16(rec + 2), static_cast<float>(s16(rec + 4)), u16(rec + 6), u16(rec + 8)};
            auto same =
                std::find_if(mods.begin(), mods.end(), [&](const Modulator& o) { return sameModulator(o, mod); });
            if (same != mods.end())
                *same = mod;
            else
                mods.push_back(mod);
        }
        if (z.target < 0) {
            if (b == bagFirst) {
                global = z;
                globalMods = std::move(mods);
            }
            continue;
        }
        z.modFirst = static_cast<uint32_t>(modulators.size());
        z.modCount = static_cast<uint32_t>(mods.size());
        modulators.insert(modulators.end(), mods.begin(), mods.end());
        zones.push_back(z);
    }
    zoneCount = static_cast<uint32_t>(zones.size()) - zoneFirst;
    return true;
}

} // namespace

// ---- read -----------------------------------------------------------------

bool readSoundFont(const uint8_t* bytes, size_t size, SoundFontData& out, std::string& error)
{
    out = SoundFontData{};
    if (!bytes || size < 12 || !isId(bytes, "RIFF") || !isId(bytes + 8, "sfbk")) {
        error = "not a SoundFont 2 file";
        return false;
    }
    const char* compressed = "compressed SoundFont (.sf3, Ogg samples) is not supported";
    size_t riffSize = std::min<size_t>(u32(bytes + 4), size - 8);
    if (riffSize < 4) {
        error = "not a SoundFont 2 file";
        return false;
    }
    Span info, sdta, pdta;
    bool whole = walkChunks(Span{bytes + 12, riffSize - 4}, [&](const uint8_t* head, Span body) {
        if (!isId(head, "LIST") || body.n < 4)
            return;
        Span inner{body.p + 4, body.n - 4};
        if (isId(body.p, "INFO"))
            info = inner;
        else if (isId(body.p, "sdta"))
            sdta = inner;
        else if (isId(body.p, "pdta"))
            pdta = inner;
    });
    if (!whole) {
        error = "truncated: a chunk runs past the end of the file";
        return false;
    }
    bool versionThree = false;
    whole = walkChunks(info, [&](const uint8_t* head, Span body) {
        if (isId(head, "ifil") && body.n >= 4 && u16(body.p) >= 3)
            versionThree = true;
    });
    if (versionThree) {
        error = compressed;
        return false;
    }
    Span smpl;
    whole = whole && walkChunks(sdta, [&](const uint8_t* head, Span body) {
                if (isId(head, "smpl"))
                    smpl = body;
            });
    if (!whole || !pdta.p) {
        error = !whole ? "sdta: a chunk runs past the end of its list" : "pdta: missing";
        return false;
    }

    const char* names[9] = {"phdr", "pbag", "pmod", "pgen", "inst", "ibag", "imod", "igen", "shdr"};
    const size_t sizes[9] = {phdrSize, bagSize, modSize, genSize, instSize, bagSize, modSize, genSize, shdrSize};
    Table t[9];
    whole = walkChunks(pdta, [&](const uint8_t* head, Span body) {
        for (int i = 0; i < 9; ++i)
            if (isId(head, names[i]))
                t[i] = Table{body, sizes[i]};
    });
    if (!whole) {
        error = "pdta: a chunk runs past the end of its list";
        return false;
    }
    for (int i = 0; i < 9; ++i) {
        // Each table ends with a terminal record, so a usable one has two.
        if (!t[i].span.p || t[i].span.n % sizes[i] != 0 || t[i].count() < 2) {
            // The modulator tables may hold the terminal record alone.
            bool modTable = i == 2 || i == 6;
            if (!(modTable && t[i].span.p && t[i].span.n % sizes[i] == 0 && t[i].count() >= 1)) {
                error = std::string("pdta: ") + names[i] + " is missing, truncated or of a wrong size";
                return false;
            }
        }
    }
    const Table &phdr = t[0], &pbag = t[1], &pmod = t[2], &pgen = t[3], &inst = t[4], &ibag = t[5], &imod = t[6],
                &igen = t[7], &shdr = t[8];

    out.samples = smpl.p;
    out.sampleCount = static_cast<uint32_t>(std::min<size_t>(smpl.n / 2, UINT32_MAX));
    for (size_t i = 0; i + 1 < shdr.count(); ++i) {
        const uint8_t* r = shdr.at(i);
        Sample s;
        s.start = u32(r + 20);
        s.end = u32(r + 24);
        s.loopStart = u32(r + 28);
        s.loopEnd = u32(r + 32);
        s.rate = u32(r + 36);
        s.rootKey = r[40];
        s.correction = static_cast<int8_t>(r[41]);
        uint16_t type = u16(r + 44);
        if (type & 0x10) {
            error = compressed;
            return false;
        }
        // Samples in ROM, outside the data, empty or at no usable rate stay in
        // the table (zones index it) but never play.
        bool usable =
            !(type & 0x8000) && s.start < s.end && s.end <= out.sampleCount && s.rate >= 400 && s.rate <= 1000000;
        if (!usable)
            s.start = s.end = 0;
        if (s.rootKey > 127)
            s.rootKey = 60;
        out.sampleHeaders.push_back(s);
    }
    if (!out.samples && !out.sampleHeaders.empty()) {
        error = "sdta: no 16-bit sample data (smpl)";
        return false;
    }

    // Instruments: bag indexes rising, within ibag.
    size_t instCount = inst.count() - 1;
    ZoneSource instSrc{ibag, igen, imod, SampleId, out.sampleHeaders.size(), false};
    for (size_t i = 0; i < instCount; ++i) {
        size_t first = u16(inst.at(i) + 20), end = u16(inst.at(i + 1) + 20);
        if (first > end || end >= ibag.count()) {
            error = "pdta: an instrument's zone index is out of order or past ibag";
            return false;
        }
        Instrument in;
        if (!readZones(instSrc, first, end, out.instrumentZones, out.modulators, in.zoneFirst, in.zoneCount, error))
            return false;
        out.instruments.push_back(in);
    }
    ZoneSource presetSrc{pbag, pgen, pmod, InstrumentId, instCount, true};
    for (size_t i = 0; i + 1 < phdr.count(); ++i) {
        const uint8_t* r = phdr.at(i);
        size_t first = u16(r + 24), end = u16(phdr.at(i + 1) + 24);
        if (first > end || end >= pbag.count()) {
            error = "pdta: a preset's zone index is out of order or past pbag";
            return false;
        }
        Preset p;
        p.name.assign(reinterpret_cast<const char*>(r), strnlen(reinterpret_cast<const char*>(r), 20));
        p.program = u16(r + 20);
        p.bank = u16(r + 22);
        if (!readZones(presetSrc, first, end, out.presetZones, out.modulators, p.zoneFirst, p.zoneCount, error))
            return false;
        out.presets.push_back(std::move(p));
    }
    if (out.presets.empty()) {
        error = "pdta: no presets";
        return false;
    }
    return true;
}

} // namespace sf2
