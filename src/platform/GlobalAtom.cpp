/*
 * Hands out numbers from one mutex-guarded map shared by the whole process; entries are never
 * removed, so the map's size always gives the next unused number.
 */
#include "platform/GlobalAtom.h"

#include <map>
#include <mutex>

namespace {

constexpr std::uint16_t kFirstAtom = 0xC000;
constexpr std::size_t kMaxAtoms = 0x4000; // 0xC000 .. 0xFFFF

} // namespace

std::uint16_t GlobalAddAtom(const std::u16string& name) {
    static std::mutex lock;
    static std::map<std::u16string, std::uint16_t> atoms;
    if (name.empty()) {
        return 0;
    }
    std::lock_guard<std::mutex> guard(lock);
    const auto found = atoms.find(name);
    if (found != atoms.end()) {
        return found->second;
    }
    if (atoms.size() >= kMaxAtoms) {
        return 0;
    }
    // Taken before the insertion: with two names stored, the third gets 0xC002.
    const auto atom = static_cast<std::uint16_t>(kFirstAtom + atoms.size());
    atoms.emplace(name, atom);
    return atom;
}
