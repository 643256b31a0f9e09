/*
 * Declares the function that Low.cpp reaches through an angle-bracket include.
 */
#pragma once

int baseValue();
