/*
 * Declares the doubling function that High.cpp applies twice.
 */
#pragma once

namespace low {
int doubled(int value);
}
