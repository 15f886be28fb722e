# Compares a candidate stereo signal with a reference, both given as "left right" lines
# (reference file first). Prints the relative RMS difference at lag 0, then the lag within
# +-maxlag (candidate[i + lag] against reference[i]) that fits best, with its difference.
# The lag search runs only when lag 0 is off by more than `good`, and looks at every 11th
# frame: it only has to tell a small offset from a wrong one.
FNR == 1 { file++ }
file == 1 { rl[n1] = $1; rr[n1] = $2; n1++; next }
file == 2 { cl[n2] = $1; cr[n2] = $2; n2++ }

function difference(lag, step,    i, s, e, dl, dr) {
    s = e = 0
    for (i = maxlag; i < n - maxlag; i += step) {
        dl = rl[i] - cl[i + lag]; dr = rr[i] - cr[i + lag]
        s += dl * dl + dr * dr; e += rl[i] * rl[i] + rr[i] * rr[i]
    }
    return e > 0 ? sqrt(s / e) : 0
}

END {
    n = n1 < n2 ? n1 : n2
    at0 = difference(0, 1)
    best = 0; bestDifference = at0
    for (lag = -maxlag; at0 >= good && lag <= maxlag; lag++) {
        d = difference(lag, 11)
        if (d < bestDifference) { bestDifference = d; best = lag }
    }
    printf "%.6g %d %.6g\n", at0, best, bestDifference
}
