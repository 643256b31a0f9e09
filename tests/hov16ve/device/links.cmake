# The board tests link the program's library (board object, readout, calibration).
set(TEST_LINKS qem-hov16ve-lib)
