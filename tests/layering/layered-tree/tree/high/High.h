/*
 * Declares the function that High.cpp defines and main.cpp declares again.
 */
#pragma once

namespace high {
int quadrupled(int value);
}
