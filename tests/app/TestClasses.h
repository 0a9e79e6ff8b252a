/*
 * Declares the QObject classes whose private slots Qt Test runs as test functions, in the order
 * they are declared. A slot with a name ending in _data is not a test itself: it fills a table for
 * the slot of the same name without the ending, which then runs once for each row. A slot named
 * cleanup runs after each test function and each row. Q_OBJECT must stay in each class, as moc's
 * list of slots is how the tests are found. The classes hold no data members, so a test passes
 * nothing to the next through its object.
 */
#pragma once
// The test classes of test_app (one per area).

#include <QObject>

namespace velatrix::app::test {

// Tests the conversion both by calling its functions directly and by loading bytes into a view and
// reading them back, since the editor in between could alter characters as well.
class TextCodecTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // Rename this together with roundTrip: the table is found by name alone, and without it QFETCH
    // has no column to read.
    void roundTrip_data();
    void roundTrip();
    void everyByteSurvivesTheEditor();
    void lineBreaksShowAsLines();
    void typedLineBreakIsCrLf();
    void charactersBeyondLatin1SaveAsQuestionMark();
    void lineEndsAreDetected_data();
    void lineEndsAreDetected();
    void editorSpanOfLine_data();
    void editorSpanOfLine();
    void charactersWithoutByte_data();
    void charactersWithoutByte();
};

class DialogsTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void processorInfoOk_data();
    void processorInfoOk();
    void processorInfoRunLimit_data();
    void processorInfoRunLimit();
    void processorInfoOpensWithMembers();
    void processorInfoCancelChangesNothing();
    void executeDialogRange_data();
    void executeDialogRange();
    void executeDialogRangeFollowsTheClock();
    void aboutBox();
    void sizesInDialogUnits();
};

class ToolWindowsTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void captionsOrderAndStyle();
    void closingOnlyHides();
    void hiddenWindowKeepsReceivingLines();
    void listsKeepTheOrderAdded();
    void charFormatShowsBytes();
    void cyclesField();
};

class SimulatorCommandsTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void runsAreAnnounced();
    void assembleAppendsListing();
    void assembleTwiceReplacesTheListing();
    void assembleEmptyEditor();
    void assembleErrorReportsOnceAndStillLists();
    void loadListsInstructionWordsAndRefreshes();
    void disassemblyBesideTheLines();
    void executeCommandsAdvanceTheCycles();
    void executeMCyclesWithZeroOnlyRefreshes();
    void setParametersAcceptsZeroAndOne();
    void setParametersCancelChangesNothing();
    void nanosecondNoticesAndEventList();
    void simulatorMenuRunsTheCommands();
    void longRunsWarnOnceButEveryCycleWarnsInExecuteMCycles();
    void executeNoticeCanBeAnsweredWithEnter();
    void runsStayWithinTheClocksRange();
    void printingReportsAFailure();
    void loadOfAnImageTooBigSaysSo();
    void eachWindowHasItsOwnSimulator();
};

class DatapathPanelTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void opensFittedAndCostsNothingHidden();
    void nanosecondStepShowsTheWatchersFacts();
    void stageHeadingsNameTheSourcesLabels();
    void pipelineLayoutWritesTheValuesInSight();
    void playRunsNanosecondsUntilPaused();
    void buttonsStayPutWhilePlaying();
    void exportsAndNumberFormat();
};

class ShellTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void startupOpensVXDoc1AndToolWindows();
    void newDocumentsAreNumbered();
    void withoutDocumentSimulatorIsDisabled();
    void toolbarButtonsInOrder();
    void statusBar();
    void stopReasonStaysBesidePrompts();
    void showAllDialogsBringsWindowsBack();
    void defaultLayoutLeavesMenusToolbarAndEditorFree();
    void layoutIsKeptAndReset();
    void pipelineChartPanel();
    void recentFileListKeepsFour();
    void commandLineOpensFile();
    void commandLineOpensCopy();
    void commandLineWithMissingFileFails();
    void helpHasGettingStartedAndExamples();
};

class DocumentsTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void saveCloseReopenByteForByte();
    void listingIsSavedWithTheText();
    void fileTooLargeIsRefused();
    void largestFileOpens();
    void closingChangedDocumentAsks();
    void answeringYesSaves();
    void failedSaveKeepsDocumentChanged();
    void openingAnOpenFileActivatesIt();
    void newWindowTitles();
    void closingOneOfTwoWindows_data();
    void closingOneOfTwoWindows();
    void cascadeKeepsWindowsLarge();
    void everyWindowEditsTheSavedText();
    void saveAsksAboutCharactersWithoutByte();
    void saveAsksBeforeWritingAFileTooLargeToOpen();
    void aLongLineWrapsAnywhere();
    void saveNeverWritesOverTheOnlyCopy_data();
    void saveNeverWritesOverTheOnlyCopy();
    void lineEndsStayAsTheFileHadThem_data();
    void lineEndsStayAsTheFileHadThem();
};

class EditorTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void highlighterColoursTheLanguage_data();
    void highlighterColoursTheLanguage();
    void aHugeLineStaysPlain();
    void decorationsLeaveTheTextAlone();
    void gutterShowsNumbersBreakpointsAndTheError();
    void linesAreTheAssemblersLines();
    void currentLineIsHighlighted();
};

class StatisticsPanelTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void panelFollowsRunsAndStepsBack();
    void marginCountsAndTheirToolTip();
    void chartToolTipsSayWhy();
    void cachePanelFollowsRunsAndStepsBack();
    void cacheDialogChecksAsItIsTyped();
};

class StageBadgesTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void badgesFollowTheChart_data();
    void badgesFollowTheChart();
    void badgesOfAKnownMoment();
    void changedTextIsSaid();
    void editsBetweenAssembleAndLoadCount();
    void labelNamesInTheDisassembly();
    void oneMomentInEveryView();
};

class DebuggerTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // Runs after each row of a table too, so numberFormats, watchpoints and
    // stepBackEqualsAFreshRun pass through it several times if their tables have several rows.
    void cleanup();
    void numberFormats_data();
    void numberFormats();
    void changedValuesAreMarked();
    void gutterAndF9ToggleBreakpoints();
    void runToBreakpointStopsAtTheBreakpointsPc();
    void breakpointsStopTheOtherRunsToo();
    void breakpointsInAFileWithLfLineEnds();
    void breakpointsFollowTheirLinesThroughEdits();
    void lineMapFollowsEveryKindOfEdit();
    void toolWindowsFollowTheActiveDocument();
    void watchpoints_data();
    void watchpoints();
    void watchHitCountsAndTheDialog();
    void watchHitCounts();
    void stepBackEqualsAFreshRun_data();
    void stepBackEqualsAFreshRun();
    void stepBackANanosecond();
    void stepBackIsGreyedWithNothingToUndo();
};

// Each test builds its own Countdown, which sets the clock period between assembling and loading.
// That period decides the results: the cycle at index 3 settles in 5 ns, so it fits a period of 5
// and overruns one of 4.
class TimelineTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // Row order is checked pair by pair: the stage never falls from one row to the next, and
    // within a stage the component number rises. The set of 49 distinct components then rules out
    // a duplicate.
    void panelOpensWithTheComponentsByStage();
    // Indexes count from 0 and cycle numbers from 1: the late cycle is index 3, and a click on
    // index 0 selects cycle 1, which settles in exactly the 4 ns of the period.
    void warningCycleAndCriticalPath();
    void exportVcd();
    // Compares exported dumps byte for byte: 9 cycles less 2 steps back must equal a straight run
    // of 7. The selected cycle 9 is undone by this, and the selection becomes 0, which stands for
    // none.
    void stepBackKeepsThePanelConsistent();
    void criticalPathLengthIsReadable_data();
    // Takes the commonest pixel colour inside the box as the ground, then the best contrast any
    // other pixel has with it. Blended pixels at the edges of the letters do no harm, as only the
    // best one counts.
    void criticalPathLengthIsReadable();
    void cycleNumbersAreNeverCut_data();
    // A number on each visible cycle is demanded only where the width of "1200" plus 8 pixels fits
    // into 4 nanoseconds: at 48 pixels each that is 192 pixels of room, at 1 pixel only 4, where
    // two labels are enough.
    void cycleNumbersAreNeverCut();
    // The 1,030,000 cycles of 100 ns advance the clock by 103,000,000 ns, so once the oldest are
    // dropped the history starts late enough for nine digits.
    void nanosecondNumbersAreNeverCut();
    // The scroll range must equal the label's width less the viewport's; only then does the end of
    // the text come into view at the bar's maximum.
    void explanationScrollsAndHasATooltip();
};

class ChartPanelTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void resizeSettlesAcrossScrollBarThresholds();
    void oldestRowsCanBeReached_data();
    void oldestRowsCanBeReached();
    void headerNumbersAreWhole_data();
    void headerNumbersAreWhole();
    void stallHeaderOverTheHeldCells_data();
    void stallHeaderOverTheHeldCells();
    void marksBesideTheStageLetters_data();
    void marksBesideTheStageLetters();
    void staleReadsInTheCellToolTips_data();
    void staleReadsInTheCellToolTips();
};

class DatapathTextTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void noTextBelowTheMinimum_data();
    void noTextBelowTheMinimum();
    void longBinaryValuesGiveWayToHex();
};

}  // namespace velatrix::app::test

namespace velatrix::app::test {

class KeyboardTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void everyControlHasAnAccessibleName();
    void lettersAndKeysAreUsedOnce();
    void everyCommandHasAMenuItemAndAKey_data();
    void everyCommandHasAMenuItemAndAKey();
    void keysRunTheCommands();
    void toolbarToolTipsNameTheKeys();
    void f6MovesTheFocusThroughTheEditorAndPanels();
    void panelEntriesAndCaptionButtons();
    void findSteps_data();
    void findSteps();
    void replaceOneAndAll();
    void findAndReplaceByKeys();
    void redoByMenuAndBothKeys();
    void dialogsNameTheirControls_data();
    void dialogsNameTheirControls();
    void lockIndicatorsShowTheRealStateOrGo();
};

class LooksTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // Qt Test calls this after a failed test as well. The check macros return from the slot at
    // once, so anything undone at the end of a test body would be skipped then.
    void cleanup();
    void coloursReadInBothThemes();
    void darkThemeReachesEveryPanel();
    void zoomScalesPanelsAndEditors();
    void zoomReachesTheFrameDialogsAndDatapath();
    void cyclesLabelFitsWhenZoomed();
    void toolbarIconsReadInBothThemesAtEverySize();
    void layoutsAreKeptAsLeft();
};

class MachinesTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void machineMenuChoosesAndTheLoadTakesItUp();
    void componentDelaysDialogChecksAndTheLoadTakesThemUp();
    void compareMachinesShowsTheTableOfCompare();
    void datapathAndTimelineFollowTheMachineAtLoad();
};

}  // namespace velatrix::app::test
