#pragma once
// What the GTK host tests' loopback http servers (libsoup 3) share.
#include <gtest/gtest.h>
#include <libsoup/soup.h>

#include <string>

namespace pelo::gtktest {

// Makes `server` listen on a free port of 127.0.0.1 and gives its base
// address, "http://127.0.0.1:<port>"; "" (and a test failure) when it
// cannot listen.
inline std::string listenOnLoopback(SoupServer* server) {
    GError* error = nullptr;
    if (!soup_server_listen_local(server, 0, SOUP_SERVER_LISTEN_IPV4_ONLY, &error)) {
        ADD_FAILURE() << "the loopback server does not listen: " << error->message;
        g_error_free(error);
        return {};
    }
    std::string base;
    GSList* uris = soup_server_get_uris(server);
    if (uris) base = "http://127.0.0.1:" + std::to_string(g_uri_get_port(static_cast<GUri*>(uris->data)));
    g_slist_free_full(uris, reinterpret_cast<GDestroyNotify>(g_uri_unref));
    return base;
}

}  // namespace pelo::gtktest
