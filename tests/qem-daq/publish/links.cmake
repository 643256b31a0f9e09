# The message publisher's test subscribes to its broker with the MQTT library itself.
set(TEST_LINKS PkgConfig::MOSQUITTO)
