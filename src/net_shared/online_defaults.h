#pragma once

// The servers a match by a code uses unless told others. The broker:
// EMQX's public one, a cluster run by the makers of the EMQX broker for
// anyone to use, answering MQTT 3.1.1 and TLS on 8883 (so that even the
// broker's neighbours on the way see only sealed bytes). The STUN servers,
// asked in this order, the next one too while those before say nothing:
// Google's public one, the one most programs that get through home
// routers ask, and Cloudflare's.
inline constexpr const char* DEFAULT_BROKER = "broker.emqx.io:8883";
inline constexpr const char* DEFAULT_STUN = "stun.l.google.com:19302,stun.cloudflare.com:3478";
// The one STUN server of the games before the list, as their settings
// files still name it: read as the default list.
inline constexpr const char* FORMER_DEFAULT_STUN = "stun.l.google.com:19302";

// How a match by a code travels: directly where the routers open a way,
// else through the broker (automatic); never through the broker (a match
// that cannot go directly does not start); or always through it.
enum class RelayChoice { automatic, never, always };
