# The Debian packages, by purpose. Sourced by the front-door scripts.

# To build and run the game: the compiler, CMake, the Allegro 4 library,
# xmessage (x11-utils) for the message box, the sound server's and ALSA's
# client libraries for the game's own sound driver, RandR and Xinerama
# for the monitors of a desktop with more than one, and SDL2 for its game
# controller support (the input subsystems only), ENet for the network
# game, Avahi's client library for the games on the home network, and for
# matches by a code the MQTT client library, libsodium and xclip (the code
# put on the clipboard), and D-Bus's client library to ask RealtimeKit for
# the sound thread's priority, and libnotify for the desktop's note when a
# stranger is found while the window is not in front; gettext's tools to
# compile the English catalogue.
BUILD_PACKAGES=(g++ cmake make pkg-config gettext liballegro4-dev libx11-dev x11-utils zlib1g-dev
    libpulse-dev libasound2-dev libxrandr-dev libxinerama-dev libsdl2-dev libenet-dev libavahi-client-dev
    libmosquitto-dev libsodium-dev xclip libdbus-1-dev libnotify-dev)

# To test it: GoogleTest and Google Benchmark, a virtual X server, a real
# window manager (openbox) to run the game under, and the X
# libraries the probes use (XTest, XDamage), a sound server with a null sink
# and its client library to record what the game plays, clang, valgrind and
# clang-format, a nested X server of two or more monitors (Xephyr), the
# Debian tools that check the package (lintian,
# desktop-file-validate, appstreamcli, man), and the tools players make
# their own pictures and sounds with (ImageMagick, ffmpeg, sox), whose files
# the media check must pass; and for the network tests beyond loopback,
# the Avahi daemon with its own D-Bus, avahi-browse, ip and nftables, an
# MQTT broker (mosquitto) and a STUN server (coturn's); for the sound
# thread's real-time priority as an ordinary user, polkit and RealtimeKit
# on a system bus of the test's own; and PipeWire with its session manager and its
# PulseAudio service, the sound server most desktops now run;
# i18nspector, Debian's checker of translation catalogues; and dunst, a
# desktop's notification server, on a session bus of the test's own.
TEST_PACKAGES=(libgtest-dev libbenchmark-dev xvfb xauth xdotool libxtst-dev openbox
    pulseaudio pulseaudio-utils libasound2-plugins sox clang libclang-rt-14-dev
    zlib1g-dev desktop-file-utils appstream lintian man-db libpulse-dev libxdamage-dev
    valgrind clang-format imagemagick ffmpeg xserver-xephyr
    avahi-daemon avahi-utils dbus-daemon iproute2 nftables mosquitto mosquitto-clients coturn
    polkitd rtkit pipewire pipewire-pulse wireplumber conntrack openssl i18nspector dunst)
