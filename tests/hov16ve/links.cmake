# Program tests link the program's library; the publishing tests also subscribe to their broker
# with the MQTT library itself.
set(TEST_LINKS qem-hov16ve-lib PkgConfig::MOSQUITTO)
