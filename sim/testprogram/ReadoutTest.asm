; ReadoutTest.asm - a small controller program for the simulator's own tests and benchmark:
; takes nine parameter words from the host port, then clears the CCD and reads a region
; into the card's FIFO, busy flag HF2 set meanwhile; then waits for the next nine words.
; Parameter words, in order (all counts at least 1 where marked):
;   0 serial binning        3 binned columns (>= 1)  6 converter bits
;   1 parallel binning      4 lead pixels per row    7 rows dumped before the region
;   2 binned rows (>= 1)    5 trail pixels per row   8 serial flush pixels
HCR	equ	$ffe8		; host control register: bit 3 HF2, bit 4 HF3
HSR	equ	$ffe9		; host status register: bit 0 HRDF
HRX	equ	$ffeb		; host receive register
BCR	equ	$fffe		; bus control register
PCLK_SHIFT	equ	$ffc0
PCLK_DUMP	equ	$ffc1
CCD_CLEAR	equ	$ffc4
SCLK_DISCARD	equ	$ffc5
SCLK_BIN	equ	$ffc6
ADC_READ	equ	$ffc7
ADC_MODE	equ	$ffc8
FIFO_DATA	equ	$ffca

SBIN	equ	0		; X: addresses of the parameters
PBIN	equ	1
ROWS	equ	2
COLS	equ	3
LEAD	equ	4
TRAIL	equ	5
BITS	equ	6
SKIP	equ	7
FLUSH	equ	8
NPARAM	equ	9

	org	p:0
	movep	#0,x:BCR		; external bus without wait states
	bclr	#3,x:HCR
	bclr	#4,x:HCR
next
	move	#0,r0
	nop
	do	#NPARAM,params
	jclr	#0,x:HSR,*		; wait for a word from the host
	movep	x:HRX,x:(r0)+
params
	bset	#3,x:HCR		; busy
	movep	#1,y:CCD_CLEAR
	movep	x:SBIN,y:SCLK_BIN
	movep	x:BITS,y:ADC_MODE
	movep	x:SKIP,y:PCLK_DUMP
	movep	x:FLUSH,y:SCLK_DISCARD
	do	x:ROWS,rows
	movep	x:PBIN,y:PCLK_SHIFT
	movep	x:LEAD,y:SCLK_DISCARD
	do	x:COLS,columns
	movep	y:ADC_READ,x0
	movep	x0,y:FIFO_DATA
columns
	movep	x:TRAIL,y:SCLK_DISCARD
rows
	bclr	#3,x:HCR		; idle
	jmp	next
