// Numbers of the texts the program looks up in its text table (KWTEXT.TXT, 0-based
// line numbers), one name per number. The numbers index the shipped file: never
// renumber one. A name marked "+ n" is the first of a run of texts picked by index.
#pragma once

inline constexpr int kTextConnect = 37;
inline constexpr int kTextReleaseName = 49;  // also the marker text of a parameter dragged from a grid
inline constexpr int kTextOk = 83;
inline constexpr int kTextCancel = 84;
inline constexpr int kTextPortNotOpened = 86;

// The menu bar: pull-down titles and item labels.
inline constexpr int kTextMenuFile = 0;
inline constexpr int kTextMenuNewCanvas = 1;
inline constexpr int kTextMenuOpenCanvas = 2;
inline constexpr int kTextMenuSaveCanvas = 3;
inline constexpr int kTextMenuPrint = 4;
inline constexpr int kTextMenuPrintPreview = 5;
inline constexpr int kTextMenuPrintSetup = 6;
inline constexpr int kTextMenuExit = 7;
inline constexpr int kTextMenuEdit = 8;
inline constexpr int kTextMenuCopy = 9;
inline constexpr int kTextMenuPaste = 10;
inline constexpr int kTextMenuSelectAll = 11;
inline constexpr int kTextMenuUnselectAll = 12;
inline constexpr int kTextMenuExpandTable = 13;
inline constexpr int kTextMenuGraphic = 14;
inline constexpr int kTextMenuPreset = 15;
inline constexpr int kTextMenuMode = 16;
inline constexpr int kTextMenuModeEdit = 17;
inline constexpr int kTextMenuModeDisplay = 18;
inline constexpr int kTextMenuModeAlarm = 19;
inline constexpr int kTextMenuNavigate = 20;
inline constexpr int kTextMenuTop = 21;
inline constexpr int kTextMenuBottom = 22;
inline constexpr int kTextMenuPageUp = 23;
inline constexpr int kTextMenuPageDown = 24;
inline constexpr int kTextMenuExpand = 25;
inline constexpr int kTextMenuContract = 26;
inline constexpr int kTextMenuPassword = 27;
inline constexpr int kTextMenuSetLevel = 28;
inline constexpr int kTextMenuChangePasswords = 29;
inline constexpr int kTextMenuTasks = 30;
inline constexpr int kTextMenuEmbedded = 31;
inline constexpr int kTextMenuSave = 32;
inline constexpr int kTextMenuRetrieve = 33;
inline constexpr int kTextMenuBootstrap = 34;
inline constexpr int kTextMenuView = 35;
inline constexpr int kTextMenuResetAlarm = 36;
inline constexpr int kTextMenuOptions = 38;
inline constexpr int kTextMenuAlarmPrint = 39;
inline constexpr int kTextMenuPort = 40;
inline constexpr int kTextMenuHelpViewer = 41;
inline constexpr int kTextMenuDebug = 42;
inline constexpr int kTextMenuSound = 43;
inline constexpr int kTextMenuHelp = 44;
inline constexpr int kTextMenuContents = 45;
inline constexpr int kTextMenuAbout = 47;
inline constexpr int kTextMenuSetId = 175;
inline constexpr int kTextMenuPresetAndLimits = 190;
inline constexpr int kTextMenuFactoryValues = 191;
inline constexpr int kTextMenuContractTable = 192;
inline constexpr int kTextMenuParameterLevels = 267;
inline constexpr int kTextMenuPresetSubMenus = 295;
inline constexpr int kTextMenuPresets = 384;
inline constexpr int kTextMenuSetSubMenuLevels = 410;
inline constexpr int kTextMenuOpenParameters = 420;
inline constexpr int kTextMenuSaveParameters = 421;

// The grid's context menu.
inline constexpr int kTextContextPresetAndLimits = 379;
inline constexpr int kTextContextFactoryValues = 380;
inline constexpr int kTextContextContractTable = 381;
inline constexpr int kTextContextGraphic = 382;
inline constexpr int kTextContextParameterLevels = 383;

// The mode toolbar: each button's label, tool tip and hint.
inline constexpr int kTextEditButton = 51;
inline constexpr int kTextDisplayButton = 52;
inline constexpr int kTextAlarmButton = 53;
inline constexpr int kTextSaveButton = 54;
inline constexpr int kTextRetrieveButton = 55;
inline constexpr int kTextPresetButton = 56;
inline constexpr int kTextSelectAllButton = 57;
inline constexpr int kTextUnselectAllButton = 58;
inline constexpr int kTextGraphicButton = 59;
inline constexpr int kTextResetButton = 60;
inline constexpr int kTextEditButtonTip = 61;
inline constexpr int kTextDisplayButtonTip = 62;
inline constexpr int kTextAlarmButtonTip = 63;
inline constexpr int kTextSaveButtonTip = 64;
inline constexpr int kTextRetrieveButtonTip = 65;
inline constexpr int kTextPresetButtonTip = 66;
inline constexpr int kTextSelectAllButtonTip = 67;
inline constexpr int kTextUnselectAllButtonTip = 68;
inline constexpr int kTextGraphicButtonTip = 69;
inline constexpr int kTextResetButtonTip = 70;
inline constexpr int kTextEditButtonHint = 71;
inline constexpr int kTextDisplayButtonHint = 72;
inline constexpr int kTextAlarmButtonHint = 73;
inline constexpr int kTextSaveButtonHint = 74;
inline constexpr int kTextRetrieveButtonHint = 75;
inline constexpr int kTextPresetButtonHint = 76;
inline constexpr int kTextSelectAllButtonHint = 77;
inline constexpr int kTextUnselectAllButtonHint = 78;
inline constexpr int kTextGraphicButtonHint = 79;
inline constexpr int kTextResetButtonHint = 80;
inline constexpr int kTextResetListButtonHint = 325;
inline constexpr int kTextResetListButtonTip = 326;
inline constexpr int kTextResetListButton = 327;

// The progress box of each exchange with the controller: caption and prompt.
inline constexpr int kTextFetchIdCaption = 144;
inline constexpr int kTextFetchIdPrompt = 145;
inline constexpr int kTextFetchPasswordsCaption = 146;
inline constexpr int kTextFetchPasswordsPrompt = 147;
inline constexpr int kTextFetchTasksCaption = 148;
inline constexpr int kTextFetchTasksPrompt = 149;
inline constexpr int kTextFetchParametersCaption = 150;
inline constexpr int kTextFetchParametersPrompt = 151;
inline constexpr int kTextSendPasswordsCaption = 152;
inline constexpr int kTextSendPasswordsPrompt = 153;
inline constexpr int kTextSendParametersCaption = 154;
inline constexpr int kTextSendParametersPrompt = 155;
inline constexpr int kTextSendIdCaption = 265;
inline constexpr int kTextSendIdPrompt = 266;
inline constexpr int kTextSendTasksCaption = 285;
inline constexpr int kTextSendTasksPrompt = 286;

// The About box.
inline constexpr int kTextProgramName = 48;
inline constexpr int kTextAboutCaption = 50;
inline constexpr int kTextAboutLine = 275;  // + line index, 275..282

// Debug settings.
inline constexpr int kTextDebugEnabled = 81;
inline constexpr int kTextDebugLevel = 82;
inline constexpr int kTextDebugCaption = 85;

// The firmware load.
inline constexpr int kTextBootTypeCaption = 87;
inline constexpr int kTextBootTypePrompt = 88;
inline constexpr int kTextBootTypeOk = 89;
inline constexpr int kTextBootTypeCancel = 90;
inline constexpr int kTextBootInfoMissing = 91;
inline constexpr int kTextBootTypeUnknown = 93;
inline constexpr int kTextBootWaitSync = 94;
inline constexpr int kTextBootSynced = 95;
inline constexpr int kTextBootWrongSync = 96;
inline constexpr int kTextBootSending = 97;  // followed by the file name
inline constexpr int kTextBootWaiting = 98;
inline constexpr int kTextBootError = 99;
inline constexpr int kTextBootDone = 100;
inline constexpr int kTextBootFileFailed = 101;

// The communications port.
inline constexpr int kTextCommPortCaption = 104;
inline constexpr int kTextSerialPortGroup = 105;
inline constexpr int kTextPortCom1 = 106;
inline constexpr int kTextPortCom2 = 107;
inline constexpr int kTextPortCom3 = 283;
inline constexpr int kTextPortCom4 = 284;

// Printing.
inline constexpr int kTextPrintCaption = 115;
inline constexpr int kTextPrintChoice = 116;  // + 3 * mode + choice
inline constexpr int kTextAlarmPrintCaption = 186;
inline constexpr int kTextAlarmPrintEnabled = 187;
inline constexpr int kTextAlarmPrintPageLines = 188;
inline constexpr int kTextAlarmPrintPort = 189;
inline constexpr int kTextPrintAlarmLogCaption = 259;
inline constexpr int kTextPrintAlarmLogPrompt = 260;
inline constexpr int kTextPrintAlarmLogChoice = 261;  // + choice: whole log, selected lines
inline constexpr int kTextPrinterPort = 385;          // + port index: LPT1, LPT2, COM1, COM2

// The help viewer.
inline constexpr int kTextViewerCaption = 182;
inline constexpr int kTextViewerPrompt = 183;
inline constexpr int kTextViewerBrowse = 184;
inline constexpr int kTextViewerChooseTitle = 185;

inline constexpr int kTextContractNotOpened = 102;
inline constexpr int kTextBadHeader = 103;
inline constexpr int kTextContractDialogTitle = 109;
inline constexpr int kTextContractDialogFilter = 110;
inline constexpr int kTextDisconnect = 111;
inline constexpr int kTextCommsFailed = 112;
inline constexpr int kTextEngineStop = 114;
inline constexpr int kTextName = 125;
inline constexpr int kTextValue = 126;
inline constexpr int kTextUnits = 127;
inline constexpr int kTextSoundCaption = 128;
inline constexpr int kTextSoundEnabled = 129;
inline constexpr int kTextSettingsNotSaved = 130;
inline constexpr int kTextStopAcknowledged = 131;
inline constexpr int kTextBootNotEnabled = 132;

// Passwords and access levels.
inline constexpr int kTextAccessCaption = 133;
inline constexpr int kTextAccessLevelLabel = 134;
inline constexpr int kTextAccessBootstrap = 135;
inline constexpr int kTextEnterCaption = 136;
inline constexpr int kTextEnterPrompt = 137;  // + prompt index
inline constexpr int kTextWrongPassword = 143;
inline constexpr int kTextConnectFailed = 156;
inline constexpr int kTextChangeCaption = 157;
inline constexpr int kTextChangePrompt = 158;  // + level index
inline constexpr int kTextPasswordsNotSaved = 164;
inline constexpr int kTextNoAccessLevel = 165;
inline constexpr int kTextLevelOffline = 166;

// The controller's identity: Set ID, controller information, the software-version check.
inline constexpr int kTextSetIdCaption = 168;
inline constexpr int kTextSetIdContract = 169;
inline constexpr int kTextSetIdSerial = 172;
inline constexpr int kTextSetIdSet = 173;
inline constexpr int kTextSetIdCancel = 174;
inline constexpr int kTextSetIdVersion = 413;
inline constexpr int kTextSetIdIssue = 414;
inline constexpr int kTextSetIdChecksum = 415;
inline constexpr int kTextInfoCaption = 176;
inline constexpr int kTextInfoContract = 177;
inline constexpr int kTextInfoSerial = 178;
inline constexpr int kTextInfoVersion = 179;
inline constexpr int kTextInfoIssue = 180;
inline constexpr int kTextInfoChecksum = 181;
inline constexpr int kTextControllerColumn = 170;
inline constexpr int kTextContractFileColumn = 171;
inline constexpr int kTextVersionCheckCaption = 334;
inline constexpr int kTextVersionCheckPrompt = 335;
inline constexpr int kTextVersionCheckVersion = 336;
inline constexpr int kTextVersionCheckIssue = 337;
inline constexpr int kTextVersionCheckChecksum = 338;
inline constexpr int kTextVersionCheckBootstrap = 339;

// Headers of the parameter grid's columns 4 to 6.
inline constexpr int kTextFactoryDefaultHeader = 193;
inline constexpr int kTextFactoryMaximumHeader = 194;
inline constexpr int kTextFactoryMinimumHeader = 195;
inline constexpr int kTextPresetHeader = 196;
inline constexpr int kTextHighLimitHeader = 197;
inline constexpr int kTextLowLimitHeader = 198;

// Change to factory values.
inline constexpr int kTextFactoryCaption = 199;  // + kind
inline constexpr int kTextFactoryPrompt = 202;   // + kind
inline constexpr int kTextFactoryChange = 205;
inline constexpr int kTextFactoryCancel = 206;

// Value editing.
inline constexpr int kTextNumericCaption = 207;
inline constexpr int kTextNumericPrompt = 208;  // + mark index
inline constexpr int kTextValueBelowLimit = 212;
inline constexpr int kTextValueAboveLimit = 213;
inline constexpr int kTextAccessTooLow = 214;
inline constexpr int kTextStateCaption = 215;
inline constexpr int kTextStatePrompt = 216;  // + mark index
inline constexpr int kTextWarningCaption = 220;
inline constexpr int kTextCriticalWarning = 221;
inline constexpr int kTextRunTimeWarning = 222;
inline constexpr int kTextRunTimeCaption = 223;
inline constexpr int kTextDone = 224;
inline constexpr int kTextRunTimePrompt = 225;
inline constexpr int kTextNotConnected = 226;
inline constexpr int kTextCannotSave = 227;
inline constexpr int kTextCannotRetrieve = 228;
inline constexpr int kTextRunTimePaste = 229;

// Parameter files.
inline constexpr int kTextParameterFileOpenTitle = 230;
inline constexpr int kTextParameterFileOpenFilter = 231;
inline constexpr int kTextParameterFileSaveTitle = 232;
inline constexpr int kTextParameterFileSaveFilter = 233;
inline constexpr int kTextParameterFileNotOpened = 234;
inline constexpr int kTextParameterFileNotSaved = 235;
inline constexpr int kTextParameterFilesCaption = 236;
inline constexpr int kTextParameterFilesPrompt = 237;
inline constexpr int kTextNoParameterFile = 238;

// Controller differences.
inline constexpr int kTextCompareCaption = 239;
inline constexpr int kTextUseControllerValues = 240;
inline constexpr int kTextSendFileValues = 241;
inline constexpr int kTextCompareHeaderFirst = 242;  // 242..250: the compare grid's column headers

inline constexpr int kTextState = 251;
inline constexpr int kTextAlarmHeaderFirst = 252;  // 252..255: date, time, name, state
inline constexpr int kTextAlarmsActive = 256;
inline constexpr int kTextAlarmsClear = 257;
inline constexpr int kTextPrintPortFailed = 258;
inline constexpr int kTextKeepAliveFailed = 263;
inline constexpr int kTextCannotResetAlarms = 264;

// Password tasks.
inline constexpr int kTextTaskHeader = 268;
inline constexpr int kTextLevelHeader = 269;
inline constexpr int kTextPassTasksCaption = 270;
inline constexpr int kTextNoTaskList = 271;

inline constexpr int kTextControllerLink = 272;
inline constexpr int kTextAccessLevel = 273;
inline constexpr int kTextLevelPrompt = 274;
inline constexpr int kTextCannotChangePort = 287;
inline constexpr int kTextNoViewer = 288;
inline constexpr int kTextBootWhileConnected = 289;
inline constexpr int kTextNoGraphic = 290;
inline constexpr int kTextSelectGraphicCaption = 291;
inline constexpr int kTextDebugFileError = 292;
inline constexpr int kTextSelectOnly = 293;
inline constexpr int kTextPrinterNotResponding = 294;

// Canvases and graphics.
inline constexpr int kTextNewButton = 296;
inline constexpr int kTextFileButton = 297;
inline constexpr int kTextNoCanvas = 298;
inline constexpr int kTextNewCanvasCaption = 299;
inline constexpr int kTextNewCanvasPrompt = 300;
inline constexpr int kTextPresetAsk = 301;
inline constexpr int kTextPresetBranchAsk = 302;
inline constexpr int kTextPluginNotLoadable = 303;
inline constexpr int kTextCloseGraphic = 304;
inline constexpr int kTextChangeGraphic = 305;
inline constexpr int kTextSaveCanvasFailed = 308;
inline constexpr int kTextCanvasFilter = 309;
inline constexpr int kTextOpenCanvasTitle = 310;
inline constexpr int kTextOpenCanvasFailed = 311;
inline constexpr int kTextDiscardCanvas = 314;
inline constexpr int kTextSaveCanvasItem = 315;
inline constexpr int kTextRenameCanvasItem = 316;
inline constexpr int kTextDeleteCanvasItem = 317;
inline constexpr int kTextDeleteCanvas = 318;
inline constexpr int kTextRenameCanvasCaption = 319;
inline constexpr int kTextRenameCanvasPrompt = 320;
inline constexpr int kTextGraphicEditCaption = 321;
inline constexpr int kTextTooManyParameters = 322;

inline constexpr int kTextChooseEntry = 323;
inline constexpr int kTextCloseWhileConnected = 324;
inline constexpr int kTextAccessRadios = 328;  // 328..333: none, levels 1 to 5

// Contract file errors, and the controller's identity.
inline constexpr int kTextContractError = 341;
inline constexpr int kTextIdSetConfirmed = 343;
inline constexpr int kTextSetIdFailed = 344;
inline constexpr int kTextNoAlarmLogPath = 345;
inline constexpr int kTextAlarmLogNotOpened = 346;
inline constexpr int kTextContinuationAtEnd = 347;
inline constexpr int kTextContractFieldMissing = 348;
inline constexpr int kTextBadGraphicId = 349;
inline constexpr int kTextGraphicFieldMissing = 350;
inline constexpr int kTextBadGraphicSize = 351;
inline constexpr int kTextPluginNotLoaded = 352;
inline constexpr int kTextDefinitionRefused = 353;
inline constexpr int kTextBadMenu = 354;
inline constexpr int kTextBadMatrix = 355;
inline constexpr int kTextBadParameter = 356;
inline constexpr int kTextFontMode = 357;
inline constexpr int kTextColourMode = 358;
inline constexpr int kTextFontPart = 359;
inline constexpr int kTextColourPart = 360;
inline constexpr int kTextFontValue = 361;
inline constexpr int kTextColourValue = 362;
inline constexpr int kTextBadAlarmStatus = 363;
inline constexpr int kTextSettingsKey = 364;
inline constexpr int kTextSettingsValue = 365;
inline constexpr int kTextSoundKey = 366;

inline constexpr int kTextLoadingContract = 367;
inline constexpr int kTextWaitCaption = 368;
inline constexpr int kTextSaveCanvasQuestion = 372;
inline constexpr int kTextEmptyPassword = 373;
inline constexpr int kTextBadCanvasName = 374;
inline constexpr int kTextCanvasExists = 375;
inline constexpr int kTextMissingParameters = 377;
inline constexpr int kTextUnknownState = 378;
inline constexpr int kTextBootVersion = 389;
inline constexpr int kTextBootWaitingVariant = 390;

// The canvas bar's link and identity labels.
inline constexpr int kTextStatusConnected = 391;
inline constexpr int kTextStatusNotConnected = 392;
inline constexpr int kTextContractIdLabel = 396;
inline constexpr int kTextSerialLabel = 397;
inline constexpr int kTextVersionLabel = 398;
inline constexpr int kTextIssueLabel = 399;

// Password levels of a menu branch.
inline constexpr int kTextSetLevelsCaption = 400;
inline constexpr int kTextSetLevelsLabel = 401;
inline constexpr int kTextSetLevelsRadios = 402;  // 402..407: none, levels 1 to 5
inline constexpr int kTextSetLevelsSet = 408;
inline constexpr int kTextSetLevelsCancel = 409;
inline constexpr int kTextSetLevelsAsk = 411;
inline constexpr int kTextLevelsKept = 412;

inline constexpr int kTextParameterFileVersion = 416;
inline constexpr int kTextParameterFileIssue = 417;
inline constexpr int kTextWrongRelease = 419;
inline constexpr int kTextBootFileFilter = 422;
inline constexpr int kTextBootFileTitle = 423;
inline constexpr int kTextCanvasVersion = 424;
inline constexpr int kTextCanvasIssue = 425;
inline constexpr int kTextPasswordLabel = 426;
inline constexpr int kTextBadCharacters = 427;

// The canvas's questions before a save.
inline constexpr int kTextCanvasPartlyReadSave = 428;
inline constexpr int kTextCanvasReplaceAsk = 429;
// Why the bootstrap loader cannot be enabled: the lead-in, then one cause.
inline constexpr int kTextBootstrapCannotEnable = 430;
inline constexpr int kTextBootstrapNoPassword = 431;
inline constexpr int kTextBootstrapLineTooShort = 432;
inline constexpr int kTextBootstrapPasswordEmpty = 433;
// Save held back changes the operator's level does not allow; shown with their count.
inline constexpr int kTextChangesHeldBack = 434;
// An operator's exchange refused by an unknown status; the link stays connected.
inline constexpr int kTextSaveRefused = 435;
inline constexpr int kTextPasswordsRefused = 436;
inline constexpr int kTextTasksRefused = 437;
inline constexpr int kTextSetIdRefused = 438;
inline constexpr int kTextRunTimeRefused = 439;
// A canvas file with more graphics than a canvas opens.
inline constexpr int kTextGraphicsNotOpened = 440;
// Send File Values at connect, past the operator's level: how to send later, and the offer of a password.
inline constexpr int kTextSendLaterHow = 441;
inline constexpr int kTextSendNeedsLevel = 442;
// A canvas already holding the most graphics a canvas opens; shown with that number.
inline constexpr int kTextCanvasFull = 443;
// Why a canvas file is not wholly opened, or a canvas file not made.
inline constexpr int kTextCanvasPartNotRead = 444;
inline constexpr int kTextCanvasTooLarge = 445;
inline constexpr int kTextCanvasCannotCreate = 446;
// The alarm log: not a regular file at the contract load; a line not written at run time.
inline constexpr int kTextAlarmLogNotRegular = 447;
inline constexpr int kTextAlarmLinesNotWritten = 448;
// A write outside Save that Save's checks refuse: nothing is sent; shown with the record and the reason.
inline constexpr int kTextRunTimeHeldBack = 449;
// Send File Values at connect: the level the set needs, or that none lets it through; a link failure under it.
inline constexpr int kTextSendLowestLevel = 450;
inline constexpr int kTextSendNoLevel = 451;
inline constexpr int kTextSendLinkFailed = 452;
// Why a canvas file could not be opened, after its path.
inline constexpr int kTextCanvasNotRegular = 453;
inline constexpr int kTextCanvasDamaged = 454;
