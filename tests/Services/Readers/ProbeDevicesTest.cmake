# Runs `pelmox-probe devices` on a fresh simulated Mac (expects the built-in dock, display, drive,
# keyboard and mouse), then with the machine file edited to two generic hubs on two ports, each
# with a drive behind it (expects them merged into one dock on the first port).
# Inputs: PROBE (the program), SIM_DIR (a directory this test owns).

include(${CMAKE_CURRENT_LIST_DIR}/../../Support/ProbeScript.cmake)

# The probe reads a simulated Mac in a folder that exists; an empty one starts fresh.
file(REMOVE_RECURSE ${SIM_DIR})
file(MAKE_DIRECTORY ${SIM_DIR})

run_probe(devices first)
expect("${first}" macBookPro macModel case)
expect("${first}" "M3 Max" macModel chipName)
expect("${first}" ON macModel hasBattery)
expect_length("${first}" 1 topology ports)
expect("${first}" "Port 3" topology ports 0 label)
expect_length("${first}" 1 topology ports 0 devices)
expect("${first}" "LG UltraFine Display" topology ports 0 devices 0 name)
expect_length("${first}" 2 topology ports 0 devices 0 children)
expect("${first}" "Portable SSD T7" topology ports 0 devices 0 children 0 name)
expect("${first}" storage topology ports 0 devices 0 children 0 deviceType)
expect("${first}" "USB Audio Device" topology ports 0 devices 0 children 1 name)
expect_length("${first}" 2 topology wirelessDevices)
expect("${first}" "Magic Keyboard" topology wirelessDevices 0 name)
expect("${first}" 82 topology wirelessDevices 0 batteryLevel)
expect("${first}" "Magic Mouse" topology wirelessDevices 1 name)
expect("${first}" 64 topology wirelessDevices 1 batteryLevel)
expect("${first}" computermouse topology wirelessDevices 1 iconHint)

file(READ ${SIM_DIR}/machine.json machine)
string(JSON machine SET "${machine}" usbDevices [=[[
  {"port": 2, "name": "USB 3.0 Hub", "vendorID": 1507, "productID": 1574, "class": 9,
   "devices": [{"hubPort": 2, "name": "Backup Disk", "vendorID": 4100, "productID": 25}]},
  {"port": 4, "name": "USB 3.0 Hub", "vendorID": 1507, "productID": 1574, "class": 9,
   "devices": [{"hubPort": 1, "name": "Photo Drive", "vendorID": 4100, "productID": 26}]}
]]=])
string(JSON machine SET "${machine}" modelIdentifier [=["Mac14,4"]=])
string(JSON machine SET "${machine}" modelName [=["Mac mini"]=])
file(WRITE ${SIM_DIR}/machine.json "${machine}")

run_probe(devices second)
expect("${second}" macMini macModel case)
expect("${second}" OFF macModel hasBattery)
expect_length("${second}" 1 topology ports)
expect("${second}" "Port 2" topology ports 0 label)
expect("${second}" "USB 3.0 Hub" topology ports 0 devices 0 name)
expect("${second}" "0x02120000" topology ports 0 devices 0 children 0 id)
expect("${second}" "Backup Disk" topology ports 0 devices 0 children 0 name)
expect("${second}" "0x04110000" topology ports 0 devices 0 children 1 id)
expect("${second}" "Photo Drive" topology ports 0 devices 0 children 1 name)

file(REMOVE_RECURSE ${SIM_DIR})
