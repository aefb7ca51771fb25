#pragma once

#include <xcb/xcb.h>

#include <cstdlib>
#include <cstring>
#include <memory>
#include <span>
#include <vector>

namespace ruvodavedor::xcb {

// A reply or event from xcb, which the caller frees.
template <typename Reply> using Owned = std::unique_ptr<Reply, decltype(&std::free)>;

template <typename Reply> Owned<Reply> own(Reply* reply) {
    return {reply, &std::free};
}

// The atoms of names, in their order; empty where the server did not answer.
inline std::vector<xcb_atom_t> internAtoms(xcb_connection_t* connection,
                                           std::span<const char* const> names) {
    std::vector<xcb_intern_atom_cookie_t> cookies;
    cookies.reserve(names.size());
    for (const char* name : names) {
        cookies.push_back(
            xcb_intern_atom(connection, 0, static_cast<std::uint16_t>(std::strlen(name)), name));
    }
    std::vector<xcb_atom_t> atoms;
    for (const xcb_intern_atom_cookie_t cookie : cookies) {
        const auto reply = own(xcb_intern_atom_reply(connection, cookie, nullptr));
        if (!reply) {
            return {};
        }
        atoms.push_back(reply->atom);
    }
    return atoms;
}

// The atom of one name; XCB_ATOM_NONE where the server did not answer.
inline xcb_atom_t internAtom(xcb_connection_t* connection, const char* name) {
    const std::vector<xcb_atom_t> atoms = internAtoms(connection, std::span(&name, 1));
    return atoms.empty() ? xcb_atom_t{XCB_ATOM_NONE} : atoms.front();
}

} // namespace ruvodavedor::xcb
