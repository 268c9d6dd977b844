"""What the simulator's ramp scene reads out, for comparing frames pixel by pixel."""
import numpy as np


def ramp_frame(region, binning, bits):
    """The ramp scene read out: image row r, column c hold (r + 2c) mod 4096 electrons, one
    code each; binning sums them, the converter clips at its largest code."""
    first_column, last_column, first_row, last_row = region
    serial, parallel = binning if isinstance(binning, tuple) else (binning, binning)
    columns = (last_column - first_column + 1) // serial
    rows = (last_row - first_row + 1) // parallel
    r = np.arange(first_row, first_row + rows * parallel)
    c = np.arange(first_column, first_column + columns * serial)
    pixels = (r[:, None] + 2 * c[None, :]) % 4096
    binned = pixels.reshape(rows, parallel, columns, serial).sum(axis=(1, 3))
    return np.minimum(binned, 2**bits - 1)
