# The layer table: every library of the frame, bottom to top, with the folders
# it is built from (the *.cpp files of each folder and of its src/; a
# subfolder named by another library is that library's) and the libraries it
# may use. A library uses only libraries above it in this file, so they build
# in one direction; it may include the headers of what its USES reach,
# directly or through them, and no others. frame_library(<name>) builds a
# library from its entry here; tools/check-layers checks every include of
# these folders against it (CI runs it before the build).
#
# Where a lower library needs something of an upper one, the lower declares a
# small interface and the upper installs its implementation at start-up
# (ResourceMgr and CResourceRoot, CMsgDeliveryIface, CTEAllocationLinks,
# CEfxSendLinks, CFileOpsOwner, CMachineCtrlQueues, CMacroStepSink, the
# CPU board's frame links, the frame's menu and
# monitor callbacks, CStatusLeds). Headers that only a higher library's code
# used to hold but a lower one needs (list objects, the quaternion maths, the
# register parameters, the stopwatch, the field count) live in the lowest
# library that uses them.
#
# A new library: one frame_layer line at the height of what it uses, a
# CMakeLists.txt in its first folder calling frame_library(<name>) (the top
# CMakeLists.txt adds each row's first folder), and its tests'
# frame_tests(<name>_tests LIBRARY <name>) in tests/<folder>/.

frame_layer(platform FOLDERS platform USES Threads::Threads pugixml::pugixml)
frame_layer(sim FOLDERS sim USES platform)
# The frame runtime that every subsystem uses, the HAL's report log among it:
# threads, sync objects, report facilities, the report log and its switches,
# the console menu tree, the crash dump, timers.
frame_layer(runtime FOLDERS frame/runtime USES platform)
# The object and parameter model and the NV file layer are one library: the
# parameters take their sets from the panel data objects and save themselves
# as NV XML, and the panel data and NV parameter XML carry device identifiers
# and reach the object map and the parameters, both by design.
frame_layer(cpi FOLDERS api/cpi nv USES runtime pugixml::pugixml)
frame_layer(hal FOLDERS hal frame/api/vorstBoards USES cpi)
frame_layer(hardware FOLDERS frame/api/HardwareSupport USES hal sim)
# The frame's network settings kept in the chassis EEPROM and its Ethernet
# set-up, which the application's lists read too.
frame_layer(network FOLDERS frame/network USES hardware)
# The frame platform both programs run: the frame base and its start and
# stop, the network services (HTTP with the status pages, telnet, FTP, the
# Ravelnet engine) and the CPU board's pages. Single files of frame/, whose
# row keeps main's own frame; what it needs of a program (the frame and
# Ravelnet device makers, the chassis page links, the status pages' data)
# the program installs.
frame_layer(frameplatform FILES frame/VirtualFrame frame/ServicesFrame frame/FrameMain frame/HttpServer
            frame/HtmlWriter frame/WebPages frame/StatusPages frame/TelnetServer frame/FtpService frame/Ravelnet
            frame/RavelnetChassisDevice frame/TftpClient frame/SoftwareUpdate frame/CpuBoardMenu frame/IPConfigMenu
            USES network)
# The software-update program: the frame platform without the switcher.
frame_layer(renovaframe FOLDERS renova USES frameplatform)
# The application's services as the subsystems reach them: ResourceMgr, which
# the system resource manager installs as the root of the tree.
frame_layer(services FOLDERS frame/mainframe/api/SysManage/services USES cpi)
frame_layer(emem FOLDERS emem USES services hardware)
# Below the suite: a suite's GPI inputs play its macros.
frame_layer(transitions FOLDERS transitions USES emem)
# The sources of the system configuration are crosspoint buses that read
# their suite's source aliases and remapping: the suite's lookups sit below.
frame_layer(suite FOLDERS suite USES emem transitions)
# The serial-bus devices of the configuration hand their line settings to
# the serial channels through the settings interface of devices/serial. The
# edit controller reads its suite's editor preferences.
frame_layer(devices FOLDERS devices devices/serial devices/pbus devices/editor devices/router USES hal emem suite)
frame_layer(config FOLDERS config USES suite devices)
frame_layer(machinecontrol FOLDERS machinecontrol machinecontrol/logical machinecontrol/timecode machinecontrol/physical machinecontrol/amp machinecontrol/emem machinecontrol/panel machinecontrol/cue USES services hal emem config)
frame_layer(protocolclient FOLDERS frame/api/DDRControl/protocolclient USES machinecontrol)
# The M/E, its sub-features and its transforms are one library: an M/E owns
# its keyers and backgrounds, which own their transforms, wipes, mattes and
# generators, and these reach back to their M/E (its mode, mutex and keyer
# state) by design.
frame_layer(features FOLDERS features/me features/subfeatures features/transform USES transitions config)
# The M/E hardware model reads the features' current values each field and
# writes the HAL's register blocks; it reaches the application through the
# HAL's crosspoint-destinations interface.
frame_layer(halmodel FOLDERS hal/model USES features)
# A still-store channel pair owns its input bus, an aux bus of the M/Es.
frame_layer(stillstore FOLDERS stillstore USES features network machinecontrol)
# Tally reads the M/Es, the mapped outputs and the still store and drives
# the relays of the M/E boards' images; the resource manager installs the
# host it reads them through.
frame_layer(tally FOLDERS devices/tally USES stillstore)
# The remote aux panels' source maps and the network panels, which switch
# the aux buses of the M/E features and read the panel slots and the router.
frame_layer(remoteaux FOLDERS devices/remoteaux USES features)
# The application core that builds the tree, and the frame's entry on top.
frame_layer(sysmanage FOLDERS frame/mainframe/api/SysManage USES halmodel tally remoteaux devices machinecontrol protocolclient network)
frame_layer(frame FOLDERS frame USES frameplatform sysmanage)
