// A library without CreateGraphic: accepted untested by the [GRAPHIC] test load.
extern "C" int StubBareVersion() { return 1; }
