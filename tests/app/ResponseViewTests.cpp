/*
 * Tests the response view at three levels. The first is ResponseMath's pure mapping between pixels
 * and frequencies, its crossover command table and its spectrum-curve building. The second is the
 * background thread that, once the shared fft event is signalled and the message thread is free,
 * turns spectrum files in the cache folder into the view's static curves. The third is the view
 * inside the whole app: mouse drags move three ordered markers, each paint copies marker
 * frequencies into the bottom panel's labels, and the apply button sends the crossover setup and
 * keeps the window busy for six timer ticks. The view's curves, display modes, drawable list and
 * stamp are statics, so the tests reset them after use.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "app/MainComponent.h"
#include "model/CacheFiles.h"
#include "link/Globals.h"
#include "support/ReceiverTestSupport.h"
#include "support/OscDecode.h"
#include "support/PanelTestSupport.h"
#include "support/UdpCapture.h"
#include "views/FrequencyResponseAndCrossoverComponent.h"
#include "views/ResponseMath.h"

#include <array>
#include <cmath>
#include <cstdio>
#include <functional>

using ::testing::ElementsAre;
using ::testing::ElementsAreArray;
using View = FrequencyResponseAndCrossoverComponent;

namespace
{
    // The W - 40 = 683 pixels span the three decades from 20 Hz at x 30 to 20 kHz at x 713.
    constexpr int W = 723, H = 327;   // the view in the fixed window

    TEST (ResponseMath, ScaleAndMarkerLabels)
    {
        EXPECT_NEAR (ResponseMath::frequencyAt (30, W), 20.0, 1e-9);
        EXPECT_NEAR (ResponseMath::frequencyAt (713, W), 20000.0, 1e-6);
        // x = 30 + (W - 40) log10 (f / 20) / 3: 100 Hz at 30 + 683 log10 (5) / 3 = 189.132171,
        // 10 kHz two decades (2 * 683 / 3 = 455.333) to the right of it, at 644.465504.
        EXPECT_NEAR (ResponseMath::x100 (W), 189.132171, 1e-6);
        EXPECT_NEAR (ResponseMath::xOf (100.0, W), 189.132171, 1e-6);
        EXPECT_NEAR (ResponseMath::x10k (W), 644.465504, 1e-6);
        EXPECT_NEAR (ResponseMath::xOf (10000.0, W), 644.465504, 1e-6);
        EXPECT_FLOAT_EQ (ResponseMath::levelStep (H), 24.75f);

        // label is the text the view shows at a marker; handedOver is the plain number given to a
        // frequency label. Above 1 kHz the label uses k, and the handed-over text spells the same
        // value out in full.
        struct Case { int x; const char* label; const char* handedOver; };
        const Case cases[] = {
            { 34, "21", "21" },          // 20.8 Hz
            { 400, "850", "850" },       // 843.7 Hz, multiples of 10 above 500 Hz
            { 600, "6.38k", "6380" },    // 6378 Hz
            { 713, "20.0k", "20000" },
            { 280, "255", "255" },       // 250.6 Hz: multiples of 5 from 100 to 500 Hz
            { (int) ResponseMath::xOf (62.0, W), "62", "62" },
        };

        for (const auto& c : cases)
        {
            // Worked example for x 600: 3 (600 - 30) / 683 = 2.5037 decades, and 20 * 10^2.5037 =
            // 6378 Hz, shown as 6.38k and handed over as 6380. For x 34 the result is 20.8 Hz,
            // which gives 21.
            const auto label = ResponseMath::markerLabel (c.x, W);
            EXPECT_EQ (label, c.label) << "x " << c.x;
            EXPECT_EQ (ResponseMath::handOverText (label), c.handedOver) << "x " << c.x;
        }
    }

    TEST (ResponseMath, CrossoverCommandsPerConfiguration)
    {
        using HP = ResponseMath::HighPass;
        // Fields are pair, one, frequency and slope, as the HI commands spell them out later. Pair
        // numbers 1, 3 and 5 go with the low, mid and high frequency.
        const HP low { 1, 1, 80, 36 }, mid { 3, 1, 500, 36 }, high { 5, 1, 4000, 36 };

        struct Case { int configuration; std::vector<HP> highPasses; std::optional<int> fo; };
        const Case cases[] = {
            { 0, {}, std::nullopt },
            { 1, { { 1, 1, 20, 36 } }, 0 },
            { 2, { low }, 12 },
            { 3, { low }, 4 },
            { 4, { low, mid }, 1 },
            { 5, { low, mid }, 13 },
            { 6, { low, mid }, 5 },
            { 7, { low, mid, high }, 3 },
            { 8, { low, mid, high }, 15 },
            { 9, { low, mid, high }, 7 },
            { 10, {}, std::nullopt },
            { 255, {}, std::nullopt },
        };

        for (const auto& c : cases)
        {
            // The configuration decides how many of the three frequencies become high-passes and
            // which output code follows. Configurations 0, 10 and 255 give neither, and 1 uses a
            // single 20 Hz high-pass in place of the 80 Hz one.
            const auto commands = ResponseMath::crossoverCommands (c.configuration, 80, 500, 4000, 36);
            EXPECT_EQ (commands.highPasses, c.highPasses) << "configuration " << c.configuration;
            EXPECT_EQ (commands.outputCode, c.fo) << "configuration " << c.configuration;
        }
    }

    TEST (ResponseMath, FilesEachDisplayModeReads)
    {
        using F = ResponseMath::FileToRead;
        constexpr auto L = ResponseMath::Rule::level;
        constexpr auto R = ResponseMath::Rule::leftRight;

        struct Case { int mode; bool full; std::vector<F> files; };
        const Case cases[] = {
            { 0, false, {} },
            { 3, false, { { 1, L }, { 2, L }, { 3, L } } },
            { 5, false, { { 1, L }, { 2, L }, { 3, L }, { 4, L }, { 5, L } } },
            { 11, false, { { 11, R } } },
            { 12, false, { { 11, R }, { 12, R } } },
            { 7, false, {} },
            { 0, true, { { 11, R }, { 12, R } } },
            { 2, true, { { 1, L }, { 2, L }, { 11, R }, { 12, R } } },
            { 12, true, { { 11, R }, { 12, R }, { 1, L }, { 2, L }, { 3, L }, { 4, L }, { 5, L }, { 6, L },
                          { 7, L }, { 8, L }, { 9, L }, { 10, L }, { 11, L }, { 12, L } } },
        };

        // Without full, modes 1 to 5 read files 1 up to the mode under the level rule, 11 and 12
        // read the left/right files, and 0 and 7 read nothing. With full, files 11 and 12 are
        // added in the exact order the table gives.
        for (const auto& c : cases)
            EXPECT_EQ (ResponseMath::filesToRead (c.mode, c.full), c.files) << "mode " << c.mode << (c.full ? " full" : "");
    }

    //==========================================================================
    struct Element
    {
        bool start;
        float x, y;
    };

    // Flattens a path into its points, marking where each subpath starts, so curves can be
    // compared point by point.
    std::vector<Element> elementsOf (const juce::Path& path)
    {
        std::vector<Element> result;
        juce::Path::Iterator it (path);
        while (it.next())
            result.push_back ({ it.elementType == juce::Path::Iterator::startNewSubPath, it.x1, it.y1 });
        return result;
    }

    // 700 values then 700 frequencies.
    std::vector<float> spectrum (std::vector<std::pair<float, float>> firstPoints, float value, float frequency)
    {
        // The first 700 floats are values and the next 700 are their frequencies. firstPoints
        // overrides the leading pairs, and every other pair repeats value and frequency.
        std::vector<float> v (1400);
        for (int i = 0; i < 700; ++i)
        {
            const auto [val, f] = i < (int) firstPoints.size() ? firstPoints[(size_t) i] : std::pair { value, frequency };
            v[(size_t) i] = val;
            v[(size_t) (700 + i)] = f;
        }
        return v;
    }

    TEST (ResponseMath, SpectrumCurves)
    {
        const auto x100 = 189.132171f;   // 30 + 683 log10 (5) / 3
        const auto x1k = 416.798838f;    // a decade (683 / 3) further

        // value, frequency
        const auto levels = spectrum ({ { 0.01f, 100.0f },      // start, no limits
                                        { 1e-6f, 20.0f },
                                        { 1e-8f, 1000.0f },     // below the plot: limited to 295
                                        { 0.01f, 25000.0f },    // right of 713: left out
                                        { 0.01f, 0.0f },        // no logarithm: left out
                                        { 0.0f, 1000.0f } },    // no logarithm of the value: at the bottom limit
                                      0.01f, 1000.0f);
        // Four of the six leading points survive and two are left out; the 694 filler points
        // follow, which makes 698 elements.
        const auto curve = elementsOf (ResponseMath::buildSpectrumCurve (levels, ResponseMath::Rule::level, W, H));

        ASSERT_EQ (curve.size(), 4u + 694u);
        EXPECT_TRUE (curve[0].start);
        EXPECT_NEAR (curve[0].x, x100, 1e-3);
        // 0.01 lands at y 27 and 1e-6, four decades lower, at y 227: 50 pixels per decade. Values
        // below the plot are limited to y 295.
        EXPECT_NEAR (curve[0].y, 27.0f, 1e-3);
        EXPECT_NEAR (curve[1].x, 30.0f, 1e-3);
        EXPECT_NEAR (curve[1].y, 227.0f, 1e-3);
        EXPECT_NEAR (curve[2].x, x1k, 1e-3);
        EXPECT_EQ (curve[2].y, 295.0f);
        EXPECT_EQ (curve[3].y, 295.0f);
        EXPECT_NEAR (curve.back().y, 27.0f, 1e-3);

        // The left/right rule; a first point without coordinates starts the curve at the next one.
        const auto lr = elementsOf (ResponseMath::buildSpectrumCurve (spectrum ({ { -100.0f, -1.0f }, { -100.0f, 100.0f }, { -400.0f, 100.0f } }, -60.0f, 1000.0f),
                                                                      ResponseMath::Rule::leftRight, W, H));
        // The first point, at frequency -1, is skipped, which leaves 699. Then -100 lies at y 45,
        // -400 is limited to 295, and the -60 filler lies at y 5: 40 units of value higher sit 40
        // pixels higher.
        ASSERT_EQ (lr.size(), 699u);
        EXPECT_TRUE (lr[0].start);
        EXPECT_NEAR (lr[0].y, 45.0f, 1e-3);
        EXPECT_EQ (lr[1].y, 295.0f);
        EXPECT_NEAR (lr[2].y, 5.0f, 1e-3);
    }

    TEST (ResponseMath, HeaderNumbersSelectTheCurve)
    {
        using R = ResponseMath::Rule;
        // Level headers 1 to 5 select curves 0 to 4, and left/right headers 11 and 12 select 5 and
        // 6. Any other pairing has no curve.
        EXPECT_EQ (ResponseMath::pathIndexFor (R::level, 1), 0);
        EXPECT_EQ (ResponseMath::pathIndexFor (R::level, 5), 4);
        EXPECT_EQ (ResponseMath::pathIndexFor (R::level, 11), std::nullopt);
        EXPECT_EQ (ResponseMath::pathIndexFor (R::level, 0), std::nullopt);
        EXPECT_EQ (ResponseMath::pathIndexFor (R::leftRight, 11), 5);
        EXPECT_EQ (ResponseMath::pathIndexFor (R::leftRight, 12), 6);
        EXPECT_EQ (ResponseMath::pathIndexFor (R::leftRight, 3), std::nullopt);
    }

    //==========================================================================
    // The fft thread, fed with spectrum files in the cache folder.
    class FftThread : public ::testing::Test
    {
    protected:
        // A fresh view, and with it a fresh worker thread, is made for each test.
        std::unique_ptr<View> view;

        void SetUp() override
        {
            ASSERT_TRUE (CacheFiles::ensureCacheDirectory());
            // Deleting every spectrum file first keeps a test from reading another test's
            // leftovers.
            for (int n = 1; n <= 12; ++n)
                juce::File (CacheFiles::spectrumPath (n)).deleteFile();

            waitFftEvent.reset();   // no wake-up left over from another view
            view = std::make_unique<View>();
            view->setSize (W, H);
            // Each test starts unprepared, so getIsPrepared turns true only when the thread
            // installs curves from this test's files.
            view->setIsPrepared (false);
        }

        void TearDown() override
        {
            view.reset();
            // The display modes are static and outlive the view, so they are cleared here.
            View::mydisplayMode = View::mydisplayModeAll = 0;
        }

        static void writeFile (int number, int header, std::vector<float> values, size_t keepBytes = 0)
        {
            // A non-zero keepBytes truncates the encoded file to produce a short one.
            auto bytes = CacheFiles::encodeSpectrum ({ header, (int) values.size(), std::move (values) });
            if (keepBytes > 0)
                bytes.resize (keepBytes);
            ASSERT_TRUE (CacheFiles::writeBytes (CacheFiles::spectrumPath (number), bytes.data(), bytes.size()));
        }

        // Signals the thread and runs the message loop until it has installed the curves.
        bool prepare (int mode, int modeAll = 0)
        {
            View::mydisplayMode = mode;
            View::mydisplayModeAll = modeAll;
            waitFftEvent.signal();

            // Up to 300 rounds of 10 ms, about 3 s. The loop must run, because the thread needs
            // the message thread before it can install curves.
            for (int i = 0; i < 300 && ! view->getIsPrepared(); ++i)
                juce::MessageManager::getInstance()->runDispatchLoopUntil (10);

            return view->getIsPrepared();
        }

        // A two-point vertical path that no spectrum produces, used to tell whether the thread
        // left a curve untouched.
        static juce::Path marker (float x)
        {
            juce::Path p;
            p.startNewSubPath (x, 1.0f);
            p.lineTo (x, 2.0f);
            return p;
        }
    };

    TEST_F (FftThread, FullFilesBecomeCurvesAndBadFilesChangeNothing)
    {
        const auto full = spectrum ({}, 0.01f, 1000.0f);
        writeFile (1, 1, full);
        // Files 2 to 4 are each unusable in a different way; their curves must keep the markers
        // set below.
        writeFile (2, 2, full, 8 + 4 * 1399);   // one value short
        writeFile (3, 7, full);                 // a header number the level rule has no curve for
        // file 4 is missing
        writeFile (5, 5, spectrum ({}, 1e-6f, 100.0f));

        View::myPath2 = marker (2);
        View::myPath3 = marker (3);
        View::myPath4 = marker (4);

        ASSERT_TRUE (prepare (5));

        EXPECT_TRUE (View::myPath1.toString() == ResponseMath::buildSpectrumCurve (full, ResponseMath::Rule::level, W, H).toString());
        EXPECT_EQ (elementsOf (View::myPath1).size(), 700u);
        EXPECT_TRUE (View::myPath2.toString() == marker (2).toString());
        EXPECT_TRUE (View::myPath3.toString() == marker (3).toString());
        EXPECT_TRUE (View::myPath4.toString() == marker (4).toString());
        // A value of 1e-6 lies at y 227 across the whole curve, as in SpectrumCurves.
        EXPECT_EQ (View::myPath5.getBounds().getY(), 227.0f);
        // Mode 5 without a full reload never reads the left/right files.
        EXPECT_TRUE (View::myPathL.isEmpty());
    }

    TEST_F (FftThread, TheHeaderNumberSelectsTheCurveAndAFullReloadReadsLeftAndRight)
    {
        writeFile (1, 4, spectrum ({}, 0.01f, 1000.0f));          // file 1 holds point 4
        writeFile (11, 11, spectrum ({}, -100.0f, 1000.0f));
        writeFile (12, 12, spectrum ({}, -200.0f, 1000.0f));

        ASSERT_TRUE (prepare (1, 13));
        // The header number, not the file number, chooses the curve: file 1 fills curve 4 and
        // curve 1 stays empty.
        EXPECT_TRUE (View::myPath1.isEmpty());
        EXPECT_FALSE (View::myPath4.isEmpty());
        // Under the left/right rule, -100 lies at y 45 and -200 at y 145.
        EXPECT_EQ (View::myPathL.getBounds().getY(), 45.0f);
        EXPECT_EQ (View::myPathR.getBounds().getY(), 145.0f);
        // The thread clears the full-reload request once it has served it.
        EXPECT_EQ (View::mydisplayModeAll, 0);

        // setIsPrepared (false) empties every curve; the next signal rebuilds only what the mode selects.
        view->setIsPrepared (false);
        EXPECT_TRUE (View::myPath4.isEmpty() && View::myPathL.isEmpty() && View::myPathR.isEmpty());
        ASSERT_TRUE (prepare (11));
        EXPECT_FALSE (View::myPathL.isEmpty());
        EXPECT_TRUE (View::myPathR.isEmpty());
        EXPECT_TRUE (View::myPath4.isEmpty());
    }

    // "MN" names the spectra that arrived whole under this selection: the
    // others of the files the mode reads are not drawn, and no curve from
    // before stays in their place.
    TEST_F (FftThread, OnlyTheDrawableSpectraBecomeCurves)
    {
        const auto full = spectrum ({}, 0.01f, 1000.0f);
        for (int k : { 1, 2, 3, 11, 12 })
            writeFile (k, k, full);

        View::myPath2 = marker (2);
        View::myPathR = marker (12);
        // Only spectra 1, 3 and 11 are listed as drawable, under the stamp of the current
        // selection.
        View::drawableSpectra = std::vector<int> { 1, 3, 11 };
        View::drawingStamp = sendCommand.getSelectedUnit().stamp;
        ASSERT_TRUE (prepare (3, 13));

        const auto curve = ResponseMath::buildSpectrumCurve (full, ResponseMath::Rule::level, W, H).toString();
        EXPECT_TRUE (View::myPath1.toString() == curve);
        // Spectrum 2 and the right channel are read by the mode but are not drawable, so their old
        // markers are cleared rather than kept.
        EXPECT_TRUE (View::myPath2.isEmpty());
        EXPECT_TRUE (View::myPath3.toString() == curve);
        EXPECT_FALSE (View::myPathL.isEmpty());
        EXPECT_TRUE (View::myPathR.isEmpty());
        // drawableSpectra is static; resetting it lets later tests draw every spectrum again.
        View::drawableSpectra.reset();
    }

    // A preparation asked for under one selection reads its files while the
    // user selects another unit (or the same again): its curves never go on
    // screen.
    TEST_F (FftThread, CurvesAskedForUnderAnEarlierSelectionAreNotInstalled)
    {
        writeFile (1, 1, spectrum ({}, 0.01f, 1000.0f));
        View::myPath1 = marker (1);
        View::drawableSpectra = std::vector<int> { 1 };
        View::drawingStamp = sendCommand.getSelectedUnit().stamp;

        // The thread needs the message thread to read what to draw: the
        // switch comes first.
        View::mydisplayMode = 1;
        waitFftEvent.signal();
        // The address changes before the message loop runs, so the thread's request now belongs to
        // an earlier selection.
        sendCommand.setCurrentIpAddr ("127.0.0.2");
        juce::MessageManager::getInstance()->runDispatchLoopUntil (500);

        EXPECT_FALSE (view->getIsPrepared());
        EXPECT_TRUE (View::myPath1.toString() == marker (1).toString());

        // Asked for under the selection now, they are.
        View::drawingStamp = sendCommand.getSelectedUnit().stamp;
        ASSERT_TRUE (prepare (1));
        EXPECT_FALSE (View::myPath1.toString() == marker (1).toString());
        sendCommand.setCurrentIpAddr ({});
        View::drawableSpectra.reset();
    }

    TEST_F (FftThread, StopsPromptlyEvenWhileWaitingForTheMessageThread)
    {
        writeFile (1, 1, spectrum ({}, 0.01f, 1000.0f));
        View::mydisplayMode = 1;
        // The worker is already running once the view exists.
        EXPECT_TRUE (view->isWorkerRunning());

        // The message loop is not run: the thread gets no lock and must give up when told to stop.
        waitFftEvent.signal();
        juce::Thread::sleep (50);
        // stopWorker returns true even though the thread was blocked waiting for the message
        // thread.
        EXPECT_TRUE (view->stopWorker());
        EXPECT_FALSE (view->isWorkerRunning());
        EXPECT_FALSE (view->getIsPrepared());

        // A view destroyed while its thread sleeps.
        auto another = std::make_unique<View>();
        // A fresh view whose thread is idle, waiting for the event, also stops on request.
        EXPECT_TRUE (another->stopWorker());
    }

    //==========================================================================
    juce::MouseEvent eventAt (juce::Component& c, juce::Point<float> position, juce::Point<float> downPosition)
    {
        const auto now = juce::Time::getCurrentTime();
        // The left button is held, and both the event component and the originator are c. The last
        // flag marks the event as dragged whenever it has moved from its press position.
        return { juce::Desktop::getInstance().getMainMouseSource(), position,
                 juce::ModifierKeys (juce::ModifierKeys::leftButtonModifier),
                 juce::MouseInputSource::defaultPressure, juce::MouseInputSource::defaultOrientation,
                 juce::MouseInputSource::defaultRotation, juce::MouseInputSource::defaultTiltX,
                 juce::MouseInputSource::defaultTiltY, &c, &c, now, downPosition, now, 1, position != downPosition };
    }

    void drag (View& v, float fromX, float toX)
    {
        // Press, move and release at y 100; the move and the release keep the press position as
        // their down point.
        v.mouseDown (eventAt (v, { fromX, 100 }, { fromX, 100 }));
        v.mouseDrag (eventAt (v, { toX, 100 }, { fromX, 100 }));
        v.mouseUp (eventAt (v, { toX, 100 }, { fromX, 100 }));
    }

    TEST (ResponseView, MarkersKeepTheirOrderWhileDragged)
    {
        View view;
        view.setSize (W, H);

        struct Case { const char* what; float from, to; int blue, green, red; };
        // Cases run in order on one view, each starting from the positions the previous one left;
        // the markers start at 34, 400 and 600. Blue dragged to 700 stops at 360, 40 pixels left
        // of green at 400. Red dragged to 900 is held at 713, and blue dragged to 10 is held at
        // 30.
        const Case cases[] = {
            { "blue to the left edge", 34, 10, 30, 400, 600 },
            { "blue stops 40 before green", 30, 700, 360, 400, 600 },
            { "green stops 40 before red", 400, 650, 360, 560, 600 },
            { "red beyond the right edge", 600, 900, 360, 560, 713 },
            { "red back stops 40 after green", 713, 100, 360, 560, 600 },
            { "green back stops 40 after blue", 560, 0, 360, 400, 600 },
            { "a press 5 pixels away grabs nothing", 405, 300, 360, 400, 600 },
        };

        for (const auto& c : cases)
        {
            drag (view, c.from, c.to);
            EXPECT_EQ (view.getCurrentPosBlue(), c.blue) << c.what;
            EXPECT_EQ (view.getCurrentPosGreen(), c.green) << c.what;
            EXPECT_EQ (view.getCurrentPosRed(), c.red) << c.what;
        }
    }

    //==========================================================================
    // The crossover labels of the output bands panel follow the markers: each
    // paint hands every shown marker's frequency to its label whenever the
    // label's text differs, whoever set it last.
    void paintView (View& view)
    {
        // Taking a snapshot runs the view's paint, which is where the labels get updated.
        view.createComponentSnapshot (view.getLocalBounds(), true, 1.0f);
    }

    juce::String handOverOf (int x)
    {
        return ResponseMath::handOverText (ResponseMath::markerLabel (x, W));
    }

    // The unit's output report, read as the reading thread reads it from the
    // selected unit and handled at once.
    void receiveCrossovers (MainContentComponent& content, float f1, float f2, float f3, int blue, int green, int red)
    {
        // The fields after the three frequencies are fixed; only the last three, the marker
        // positions, vary.
        ReceiverTest::receive (content.getReceiver(), ReceiverTest::report ("OT", { f1, f2, f3, -20.0f, 1, 1, 5, blue, green, red }));
    }

    TEST (ResponseView, CrossoverLabelsFollowTheMarkersAtEveryPaint)
    {
        // Listens as the selected unit, so that the receiver accepts the reports sent below.
        PanelTest::LoopbackUnit unit;   // reports are heard from the selected unit only
        MainContentComponent content;
        PanelTest::pump (50);
        auto& view = content.getCenter().getResponseView();
        auto& bands = content.getBottomPanel();
        ASSERT_EQ (view.getBounds().getWidth(), W);

        struct Case
        {
            const char* what;
            std::function<void()> act;
            std::array<juce::String, 3> beforePaint, afterPaint;
        };

        // Cases run in order and carry state over. Only the markers shown in the current mode hand
        // over their text: blue from the start, green from 2 Way, red from 3 Way. The start blue
        // marker at x 34 is 20.8 Hz, so the first paint turns 50 into 21. In 3 Way, positions 34,
        // 400 and 600 give 21, 850 and 6380.
        const Case cases[] = {
            { "start state: 21 after the first paint", [] {},
              { "50", "500", "500" }, { "21", "500", "500" } },
            { "a report whose frequencies disagree with its positions",
              [&] { receiveCrossovers (content, 50.0f, 500.0f, 5000.0f, 120, 380, 620); },
              { "50", "500", "5000" }, { handOverOf (120), "500", "5000" } },
            { "a frequency typed into the label",
              [&] { bands.getFreqLabel1()->setText ("80", juce::sendNotificationSync); },
              { "80", "500", "5000" }, { handOverOf (120), "500", "5000" } },
            { "a setter, as a parameter load uses it", [&] { bands.setFreq1 (63); },
              { "63", "500", "5000" }, { handOverOf (120), "500", "5000" } },
            { "2 Way shows the green marker",
              [&] { content.getBottomSystem().setComboSFValue (2); PanelTest::pump(); },
              { handOverOf (120), "500", "5000" }, { handOverOf (120), handOverOf (380), "5000" } },
            { "3 Way shows the red marker",
              [&] { content.getBottomSystem().setComboSFValue (3); PanelTest::pump(); },
              { handOverOf (120), handOverOf (380), "5000" }, { handOverOf (120), handOverOf (380), handOverOf (620) } },
            { "a report in 3 Way",
              [&] { receiveCrossovers (content, 80.0f, 500.0f, 4000.0f, 34, 400, 600); },
              { "80", "500", "4000" }, { "21", "850", "6380" } },
            { "a typed frequency in 3 Way",
              [&] { bands.getFreqLabel3()->setText ("4000", juce::sendNotificationSync); },
              { "21", "850", "4000" }, { "21", "850", "6380" } },
        };

        const auto labels = [&]
        {
            return std::array<juce::String, 3> { bands.getFreqLabel1()->getText(), bands.getFreqLabel2()->getText(),
                                                 bands.getFreqLabel3()->getText() };
        };
        const auto frequencies = [&]
        {
            return std::array<juce::String, 3> { juce::String (BottomPanelComponent::getFreq1()),
                                                 juce::String (BottomPanelComponent::getFreq2()),
                                                 juce::String (BottomPanelComponent::getFreq3()) };
        };

        for (const auto& c : cases)
        {
            SCOPED_TRACE (c.what);
            c.act();
            // Before the paint, the labels show what the action set, whatever the markers say.
            EXPECT_EQ (labels(), c.beforePaint);

            paintView (view);
            EXPECT_EQ (labels(), c.afterPaint);
            EXPECT_EQ (frequencies(), c.afterPaint);   // the panel stored what its labels show

            // A second paint changes nothing once the labels match.
            paintView (view);
            EXPECT_EQ (labels(), c.afterPaint);
        }
    }

    TEST (ResponseView, APaintLeavesALabelBeingEditedAlone)
    {
        MainContentComponent content;
        PanelTest::pump (50);
        auto& view = content.getCenter().getResponseView();
        auto* label = content.getBottomPanel().getFreqLabel1();

        paintView (view);
        // A paint must not overwrite a label while its editor is open.
        label->showEditor();
        ASSERT_TRUE (label->isBeingEdited());

        paintView (view);
        EXPECT_TRUE (label->isBeingEdited());

        // Passing true discards what was typed while the editor was open.
        label->hideEditor (true);
    }

    TEST (ResponseView, ApplyCrossOverSendsTheFrequenciesOfThePositionsItSends)
    {
        PanelTest::LoopbackUnit unit;
        ASSERT_TRUE (unit.isOpen());

        MainContentComponent content;
        PanelTest::pump (50);
        auto& view = content.getCenter().getResponseView();
        auto& system = content.getBottomSystem();

        struct Case { const char* what; int stereoFormat, sub; size_t highPasses; };
        const Case cases[] = {
            { "Full Band with a sub", 1, 2, 1 },
            { "2 Way", 2, 1, 2 },
            { "3 Way", 3, 1, 3 },
            { "3 Way with a sub", 3, 3, 3 },
        };

        for (const auto& c : cases)
        {
            SCOPED_TRACE (c.what);
            system.setComboSFValue (c.stereoFormat);
            system.setComboSubValue (c.sub);
            PanelTest::pump();

            // Positions and frequencies that disagree, and no paint before the click.
            receiveCrossovers (content, 50.0f, 500.0f, 5000.0f, 150, 330, 640);
            PanelTest::pump();
            // Draining here leaves only the commands the click sends.
            unit.commands();

            view.buttonClicked (&view.getApplyButton());
            const auto sent = unit.commands();

            const auto cp = std::find_if (sent.begin(), sent.end(), [] (const std::string& s) { return s.rfind ("CP", 0) == 0; });
            ASSERT_NE (cp, sent.end());
            int positions[3] = {};
            ASSERT_EQ (std::sscanf (cp->c_str(), "CP %d %d %d", &positions[0], &positions[1], &positions[2]), 3);
            // CP carries the marker positions exactly as received.
            EXPECT_EQ (*cp, "CP 150 330 640");

            std::vector<std::string> highPasses;
            std::copy_if (sent.begin(), sent.end(), std::back_inserter (highPasses),
                          [] (const std::string& s) { return s.rfind ("HI", 0) == 0; });
            ASSERT_EQ (highPasses.size(), c.highPasses);

            for (size_t i = 0; i < highPasses.size(); ++i)
            {
                int pair = 0, one = 0, frequency = 0, slope = 0;
                ASSERT_EQ (std::sscanf (highPasses[i].c_str(), "HI %d %d %d %d", &pair, &one, &frequency, &slope), 4);
                EXPECT_EQ (pair, 1 + 2 * (int) i);
                // Each HI frequency comes from its marker position's hand-over value, not from the
                // label's older frequency; pair numbers run 1, 3, 5.
                EXPECT_EQ (frequency, handOverOf (positions[i]).getIntValue()) << highPasses[i];
            }

            // Six ticks end the busy state the click started, before the next case clicks again.
            for (int tick = 0; tick < 6; ++tick)
                view.timerCallback();
        }
    }

    //==========================================================================
    // What the unit receives, without the status polls of the top bar.
    std::vector<std::string> commandsReceived (UdpCapture& unit)
    {
        auto all = describeAll (unit.drain (100));
        // Status polls go out on their own timing, so they are dropped to keep the comparison
        // exact.
        all.erase (std::remove (all.begin(), all.end(), "NS"), all.end());
        return all;
    }

    TEST (ResponseView, ApplyCrossOverSendsTheSetupAndLocksTheWindowForSixTicks)
    {
        UdpCapture unit (Command::commandPort);
        ASSERT_TRUE (unit.isOpen());

        // The panels' start-up notifications run before a unit is selected.
        MainContentComponent content;
        juce::MessageManager::getInstance()->runDispatchLoopUntil (50);
        sendCommand.setCurrentIpAddr ("127.0.0.1");
        PanelTest::knowEveryValue();

        auto& view = content.getCenter().getResponseView();
        EXPECT_EQ (view.getBounds(), juce::Rectangle<int> (0, 31, W, H));
        EXPECT_EQ (view.getApplyButton().getBounds(), juce::Rectangle<int> (W - 100, H - 60, 100, 25));
        EXPECT_EQ (view.getSlopeBox().getBounds(), juce::Rectangle<int> (W - 190, H - 60, 85, 25));
        // The slope box starts at 24dB/Oct.
        EXPECT_EQ (view.getSlopeBox().getText(), "24dB/Oct");

        // Changing the slope alone sends nothing.
        view.getSlopeBox().setSelectedId (3, juce::sendNotificationSync);
        juce::MessageManager::getInstance()->runDispatchLoopUntil (20);
        EXPECT_TRUE (commandsReceived (unit).empty());

        view.buttonClicked (&view.getApplyButton());

        // The expected order is CP with the start positions, one HI per high-pass of the current
        // mode at slope 36, FO when the mode has an output code, and finally CM 2.
        std::vector<std::string> expected { "CP 34 400 600" };
        const auto commands = ResponseMath::crossoverCommands (BottomSystemComponent::getMyMode(),
                                                               BottomPanelComponent::getFreq1(),
                                                               BottomPanelComponent::getFreq2(),
                                                               BottomPanelComponent::getFreq3(), 36);
        for (const auto& hp : commands.highPasses)
            expected.push_back ("HI " + std::to_string (hp.pair) + " 1 " + std::to_string (hp.frequency) + " 36");
        if (commands.outputCode)
            expected.push_back ("FO " + std::to_string (*commands.outputCode));
        expected.push_back ("CM 2");

        EXPECT_THAT (commandsReceived (unit), ElementsAreArray (expected));

        bool clicks = true, childClicks = true;
        content.getInterceptsMouseClicks (clicks, childClicks);
        // After the click, the whole content stops taking mouse clicks, both for itself and for
        // its children.
        EXPECT_FALSE (clicks || childClicks);
        EXPECT_TRUE (view.isBusy());

        for (int tick = 1; tick <= 5; ++tick)
            view.timerCallback();
        EXPECT_TRUE (view.isBusy());   // five ticks make exactly 1.0, which does not end it

        view.timerCallback();
        // The sixth tick ends the busy state, and clicks are taken again.
        EXPECT_FALSE (view.isBusy());
        content.getInterceptsMouseClicks (clicks, childClicks);
        EXPECT_TRUE (clicks && childClicks);

        // Clearing the shared address keeps it from leaking into later tests.
        sendCommand.setCurrentIpAddr ({});
    }
}
