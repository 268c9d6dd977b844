; Controller program: names of the hardware registers, host flags, list opcodes and memory.

; --- Electronics unit I/O registers (Y:$FFC0-$FFD1), reached with movep short I/O addressing
PCLK_SHIFT	equ	$ffc0	; W, stalls: shift n rows into the serial register (summing)
PCLK_DUMP	equ	$ffc1	; W, stalls: shift n rows out through the dump gate
PCLK_DELAY	equ	$ffc2	; W: one parallel clock state, microseconds
PCLK_STATES	equ	$ffc3	; W: clock states per row transfer
CCD_CLEAR	equ	$ffc4	; W, stalls: dump the image area and the serial register
SCLK_DISCARD	equ	$ffc5	; W, stalls: clock n serial pixels into the reset drain
SCLK_BIN	equ	$ffc6	; W: serial pixels summed into one converted pixel
ADC_READ	equ	$ffc7	; R, stalls: convert the next (binned) pixel
ADC_MODE	equ	$ffc8	; W: converter resolution, bits
VIDEO_SPEED	equ	$ffc9	; W: double sampler integration setting
FIFO_DATA	equ	$ffca	; W: low 16 bits go into the card's pixel FIFO
SHUTTER		equ	$ffcb	; W: bit 0 = 1 opens
PREAMP		equ	$ffcc	; W: bit 0 = 1 switches the video preamplifier on
PREFLASH	equ	$ffcd	; W: bit 0 = 1 lights the preflash LED
MPP		equ	$ffce	; W: bit 0 MPP clocking, bit 1 MPP exposure
TIMER_MS	equ	$ffcf	; W, stalls: wait n milliseconds
CARD_STATUS	equ	$ffd1	; R: bit 1 = the card's pixel FIFO is empty

MPP_CLOCKING	equ	0	; MPP register bits
MPP_EXPOSURE	equ	1
FIFO_EMPTY	equ	1	; CARD_STATUS bit

; --- On-chip peripherals (X:$FFC0-$FFFF)
PBC		equ	$ffe0	; port B control: 1 = host interface
HCR		equ	$ffe8	; host control register
HSR		equ	$ffe9	; host status register
HRX		equ	$ffeb	; host receive data
BCR		equ	$fffe	; bus control register (wait states)
IPR		equ	$ffff	; interrupt priority register

HCIE		equ	2	; HCR: host command interrupt enable
HF2		equ	3	; HCR: busy, seen by the PC in ISR bit 3
HF3		equ	4	; HCR: readout of the running list has ended (ISR bit 4)
HRDF		equ	0	; HSR: a word from the PC waits in HRX
HCP		equ	2	; HSR: a host command is pending

HCR_IDLE	equ	$04	; host commands enabled, HF2 and HF3 clear
HCR_STARTING	equ	$08	; host commands disabled, HF2 set
IPR_HOST_IPL2	equ	$0c00	; host interface interrupts at priority level 2

; --- List opcodes (bits 7-0 of a list entry; the parameter is in bits 23-8)
OP_END		equ	0
OP_REPEAT	equ	1
OP_END_REPEAT	equ	2
OP_COUNT	equ	24	; opcodes 0-23 have a slot in the dispatch table

; --- Variables in internal X RAM (short absolute addresses)
MppSetting	equ	$00	; copy of the write-only MPP register
ExposureCount	equ	$01	; milliseconds per exposure scale step (opExposureCount)
ShutterOpenDelay equ	$02	; milliseconds, waited after the shutter is opened
ShutterCloseDelay equ	$03	; milliseconds, waited after the shutter is closed
PreampOnDelay	equ	$04	; milliseconds, waited after the preamplifier is switched on
ListState	equ	$05	; flags below
LIST_TOO_LONG	equ	0	; ListState: the last list did not fit and will not be run
PIXELS_PUSHED	equ	1	; ListState: the running list has put pixels into the FIFO

; --- External RAM
ListBase	equ	$0200	; X: the received command list, one entry a word
ListCapacity	equ	$0f00	; entries (X:$0200-$10FF)
RepeatStack	equ	$0200	; Y: two words per open opRepeat block: block start, passes left
