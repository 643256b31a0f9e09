# The message publisher's test subscribes to its broker with the MQTT library (tests/support).
set(TEST_LINKS PkgConfig::MOSQUITTO)
