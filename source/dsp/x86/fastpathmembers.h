// SPDX-License-Identifier: GPL-3.0-or-later
// The fast path's operations on the engine: declarations included inside
// PlateEngine (plateengine.h) where the fast path is built. Their vector
// types stay in this folder's sources.
//
// A run is taken stage by stage, each stage over all its ticks: only the
// recursions go tick by tick, the rest as many ticks at a time as the
// vectors hold. A stage reads what earlier stages wrote in the run; its
// own rings at their delays, which are as long as the run at least (see
// longestRunFor). Each tick's arithmetic is the one of a tick on its own,
// in the same order. The recursions of the input filter and of the
// high-passes go in the tank's loop where the delays between them allow
// it, so that the three chains overlap.

//--- Runs and stretches (x86/stretches.cpp, x86/runaccess.h) -----------------
/** Where ring is read at distance in this tick. */
inline const double* readPosition (const double* ring, int32_t distance) const;
/** Ticks from now on, at most limit, in which neither the write index
    nor any read at a fixed distance wraps around the ring; starts a new
    stretch when the current one has ended. */
int32_t ticksWithoutWrap (int32_t limit);
StretchPositions stretchPositions () const;
/** Moves the write index on by a run, which ends at the ring's end at the latest. */
inline void advanceWriteIndex (int32_t ticks);
/** Ticks a run may hold: no more than the shortest delay a stage reads
    back from its own rings, nor than the shortest tap where none is
    shorter than a tick, and short enough that no read at a fixed delay
    reaches around the ring to a slot the run writes later. */
int32_t longestRunFor () const;
/** What the fast path sets up at preparation, and clears with the network. */
void prepareFastPath ();
void clearFastPath ();

//--- Coefficients through a run (x86/smoothedcoefficients.cpp) -------------
/** The smoothing steps and the coefficients that follow them for the
    next count ticks (the smoothing depends on nothing else); leaves the
    fields as the last of them does. The powers of a run are taken
    together, as many at a time as the vectors hold. */
void smoothedCoefficientsAhead (int32_t count, GlidingCoefficients& ticks);
/** The diffusion gains of count smoothed diffusion amounts, all their
    powers at once, unless the amounts are the ones the gains hold. */
void diffusionGainsAhead (int32_t count, GlidingCoefficients& ticks);
/** The coefficients the fields hold now, for ticks with settled values. */
SmoothedCoefficients smoothedCoefficientsNow () const;

//--- The kernel in runs (x86/fastkernel.cpp, x86/inputstage.h, x86/tankstage.h) ---
template <typename SampleType>
void processInRuns (const SampleType* inL, const SampleType* inR, SampleType* outL, SampleType* outR,
                    int32_t numSamples);
/** The reverberator's tick for each of ticks samples, stage by stage,
    with the wet/dry mix and the output level. A fixedTicks above 0 is
    the run's length known when compiling (ticks is then ignored): a
    run of one sample is then code without loops. */
template <int32_t fixedTicks, bool gliding, typename SampleType>
void engineTicks (const SampleType* inL, const SampleType* inR, SampleType* outL, SampleType* outR, int32_t ticks,
                  const RunCoefficients<gliding>& coefficients, ModulationSlice reads, RunSignals& signals);
/** The run's input in double precision, for the dry path and the
    input section. */
template <typename SampleType>
inline void inputDry (const SampleType* inL, const SampleType* inR, int32_t count, RunSignals& signals);
/** No pre-delay change under way: nothing in the run changes the fade,
    the pre-delay length or the input filter. */
inline bool predelaySettled () const;
/** Input section, first part: the channel sum through the pre-delay
    fade and the low-pass, tick by tick, for the pre-delay. */
inline void inputStage (int32_t count, RunSignals& signals);
/** Input section, second part: the pre-delay read and the four diffusers. */
template <bool gliding>
inline void diffusionStage (int32_t count, int32_t predelayBefore, const RunCoefficients<gliding>& coefficients,
                            RunSignals& signals);
/** The run into the pre-delay ring, after its reads. */
inline void predelayWrite (int32_t count, const RunSignals& signals);
/** The tank's step for each tick from tick from to tick to, its halves
    side by side; alongside (tick) after each, for work of other stages
    whose recursions may then overlap the tank's. */
template <bool gliding, typename Alongside>
inline void tankStep (int32_t from, int32_t to, const RunCoefficients<gliding>& coefficients, ModulationSlice reads,
                      const double* diffused, double dampingGainNow, double dampingCoefNow, Alongside&& alongside);
/** The taps' sums and differences, as wide as the processor goes. */
inline void tapStage (int32_t count, RunSignals& signals);
/** The mid/side high-passes as they stand, and back into the fields. */
inline kernel_detail::MidSideHighpass midSideHighpass () const;
inline void keep (const kernel_detail::MidSideHighpass& highpass);
/** Mid and side to the wet pair, the wet/dry mix and the output level. */
template <bool gliding, typename SampleType>
inline void mixStage (int32_t count, const RunCoefficients<gliding>& coefficients, const RunSignals& signals,
                      SampleType* outL, SampleType* outR);
/** The modulated distance of a half (0 for A, 1 for B) at a counter
    value, by the C library's sine. */
inline double modulatedDistance (int32_t counter, int half) const;
/** The modulated distances of both halves for the next kRunTicks ticks,
    into modulation. The phase depends on the tick counter alone, so the
    sines can be taken ahead of the ticks, many at a time, even for
    blocks of one sample. */
inline void modulationAhead ();
