#pragma once

// The servers a match by a code uses unless told others. The brokers,
// tried in this order, the next while those before do not answer: EMQX's
// public one, a cluster run by the makers of the EMQX broker for anyone to
// use, and HiveMQ's, each answering MQTT 3.1.1 and TLS on 8883 with a
// certificate the system trusts (so that even the broker's neighbours on
// the way see only sealed bytes). The STUN servers,
// asked in this order, the next one too while those before say nothing:
// Google's public one, the one most programs that get through home
// routers ask, and Cloudflare's.
inline constexpr const char* DEFAULT_BROKERS = "broker.emqx.io:8883,broker.hivemq.com:8883";
inline constexpr const char* DEFAULT_STUN = "stun.l.google.com:19302,stun.cloudflare.com:3478";
// The ports a server named without one is asked on: MQTT's plain one (a
// broker of the player's own, at home), STUN's.
inline constexpr int MQTT_PORT = 1883;
inline constexpr int STUN_PORT = 3478;

// The one broker and the one STUN server of the games before the lists,
// as their settings files still name them: read as the default lists.
inline constexpr const char* FORMER_DEFAULT_BROKER = "broker.emqx.io:8883";
inline constexpr const char* FORMER_DEFAULT_STUN = "stun.l.google.com:19302";

// How a match by a code travels: directly where the routers open a way,
// else through the broker (automatic); never through the broker (a match
// that cannot go directly does not start); or always through it.
enum class RelayChoice { automatic, never, always };
