/* The camera configuration of the Wine tests: written by the native registry writer into the
   file store, imported into Wine's registry, and expected by the Windows test program. */
#ifndef BRANTIS_WINE_TEST_CONFIGURATION_H
#define BRANTIS_WINE_TEST_CONFIGURATION_H

#define WINE_TEST_ADDRESS 0x220
#define WINE_TEST_ADC_OPTION 3 /* 200 kHz, 14 bits: binned sums clip at 16383 */
#define WINE_TEST_ADC_BITS 14

/* A CCD wide enough that 2 x column passes 4096 (the ramp wraps, and 3 x 2 binned sums near
   the wrap clip at 14 bits) yet so low that a frame reads out in a moment. The name has
   blanks, as the built-in names do. */
#define WINE_TEST_CCD_NAME "Wine Test CCD"
#define WINE_TEST_SERIAL_SIZE 2080
#define WINE_TEST_PARALLEL_SIZE 24
#define WINE_TEST_PRE_SCAN 4
#define WINE_TEST_POST_SCAN 3
#define WINE_TEST_PARALLEL_DELAY 2 /* microseconds */
#define WINE_TEST_PARALLEL_STATES 2
#define WINE_TEST_CLEAR_COUNT 1
#define WINE_TEST_SHUTTER_DELAY 2 /* milliseconds, opening and closing */

#endif
