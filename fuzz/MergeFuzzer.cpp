// Checks on arbitrary text that the one-pass merge ends where the step-by-step
// model does, in UTF-8 bytes and in UTF-16 units alike.
#include "Command1Click.h"
#include "MemoryForm.h"
#include "ReferenceMerge.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

namespace {

// The model rewrites the output at every step; beyond this it only slows the search.
constexpr std::size_t kMaxUnits = 4096;

template <typename Unit>
void mergeBoth(const std::basic_string<Unit>& units, std::uint8_t control) {
    const std::size_t split = units.empty() ? 0 : (control & 0x7F) % (units.size() + 1);
    const std::basic_string<Unit> earlier = units.substr(0, split);
    const std::basic_string<Unit> source = units.substr(split);
    const int clicks = (control & 0x80) != 0 ? 2 : 1;

    ruvodavedor::test::MemoryForm<Unit> model(source, earlier);
    ruvodavedor::test::MemoryForm<Unit> real(source, earlier);
    for (int click = 0; click < clicks; ++click) {
        ruvodavedor::test::referenceMerge(model);
        ruvodavedor::Command1_Click(real);
    }
    if (real.box2.peek() != model.box2.peek() || real.box1.peek() != source) {
        std::abort();
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 2) {
        return 0;
    }
    // The first byte says where the source ends and the earlier output begins,
    // and whether to click twice; the rest is taken as bytes, then as pairs of
    // bytes.
    const std::uint8_t control = data[0];
    std::string bytes;
    for (std::size_t i = 1; i < size && bytes.size() < kMaxUnits; ++i) {
        bytes += static_cast<char>(data[i]);
    }
    std::u16string units;
    for (std::size_t i = 1; i + 1 < size && units.size() < kMaxUnits; i += 2) {
        units += static_cast<char16_t>(data[i] | (data[i + 1] << 8));
    }
    mergeBoth(bytes, control);
    mergeBoth(units, control);
    return 0;
}
