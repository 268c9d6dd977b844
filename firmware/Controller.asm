; Controller program of the electronics unit: host commands, command lists, exposure and
; readout. Included by the five DSPProgramX.asm files, which set ADC_BITS and IMAGE_WORDS.
	include	'ControllerEquates.asm'

AdcModeWord	equ	IMAGE_WORDS-3	; the converter resolution, before two words of padding

; --- Vectors. Host command n lands at P:2n; a jsr there makes a long interrupt, which
; masks further host commands until its rti, so commands are taken one at a time. The one
; exception is the wait for the FIFO to drain at the end of a readout (ListEnded).
	org	p:$0000
	jmp	<Start			; reset (also host command 0: a soft restart)

	org	p:$0024
	jsr	<HcPreampOnDelay	; 18
	org	p:$0026
	jsr	<HcShutterOpenDelay	; 19
	org	p:$0028
	jsr	<HcShutterCloseDelay	; 20
	org	p:$002a
	jsr	<HcMppExposureOff	; 21
	org	p:$002c
	jsr	<HcMppExposureOn	; 22
	org	p:$0030
	jsr	<HcMppClockingOn	; 24
	org	p:$0032
	jsr	<HcMppClockingOff	; 25
	org	p:$0034
	jsr	<HcParallelDelay	; 26
	org	p:$0036
	jsr	<HcParallelStates	; 27
	org	p:$0038
	jsr	<HcBeginList		; 28
	org	p:$003c
	jsr	<HcRunList		; 30

; --- Start-up and idle
	org	p:$0040
Start	movep	#HCR_STARTING,x:HCR	; busy until the unit is set up
; The PC sets HF0 right after its last image word; a boot ROM that sees HF0 first stops
; and leaves that word (or the last two) in the host port. Drop them, or the first
; command would take one as its data word. A word that arrives after a host command
; is pending belongs to that command and stays.
DropBootWords
	jclr	#HRDF,x:<<HSR,BootWordsDropped
	jset	#HCP,x:<<HSR,BootWordsDropped
	movep	x:<<HRX,x0
	jmp	<DropBootWords
BootWordsDropped
	movep	#0,x:BCR		; external RAM and I/O registers need no wait states
	movep	#1,x:PBC		; port B is the host interface
	movec	#$0300,sr		; interrupts masked while setting up
	movec	#0,sp			; a soft restart may come from inside a handler
	movec	#$ffff,m0		; linear addressing everywhere
	movec	#$ffff,m1
	movec	#$ffff,m4
	movem	p:AdcModeWord,x0	; this image's converter resolution
	movep	x0,y:<<ADC_MODE
	move	#0,x0
	move	x0,x:<MppSetting	; MPP off, as after a reset of the unit
	movep	x0,y:<<MPP
	move	x0,x:<ExposureCount
	move	x0,x:<ShutterOpenDelay
	move	x0,x:<ShutterCloseDelay
	move	x0,x:<PreampOnDelay
	move	x0,x:<ListState
	move	#ListBase,r0
	nop
	move	x0,x:(r0)		; an opEnd: running before any list arrived does nothing
	movep	#IPR_HOST_IPL2,x:IPR
	movep	#HCR_IDLE,x:HCR		; idle and ready
	andi	#$fc,mr			; accept host commands
Idle	wait				; sleep until the next host command
	jmp	<Idle

; Every command handler ends here: HF2 and HF3 drop together, host commands stay enabled.
EndCommand
	movep	#HCR_IDLE,x:HCR
	rti

; Wait for the data word that follows a host command; returns it in x0 (unsigned 16-bit).
ReceiveWord
	jclr	#HRDF,x:<<HSR,*
	movep	x:<<HRX,x0
	rts

; --- Host commands that hand over a setting
HcPreampOnDelay
	bset	#HF2,x:<<HCR
	jsr	<ReceiveWord
	move	x0,x:<PreampOnDelay
	jmp	<EndCommand

HcShutterOpenDelay
	bset	#HF2,x:<<HCR
	jsr	<ReceiveWord
	move	x0,x:<ShutterOpenDelay
	jmp	<EndCommand

HcShutterCloseDelay
	bset	#HF2,x:<<HCR
	jsr	<ReceiveWord
	move	x0,x:<ShutterCloseDelay
	jmp	<EndCommand

HcParallelDelay
	bset	#HF2,x:<<HCR
	jsr	<ReceiveWord
	movep	x0,y:<<PCLK_DELAY
	jmp	<EndCommand

HcParallelStates
	bset	#HF2,x:<<HCR
	jsr	<ReceiveWord
	movep	x0,y:<<PCLK_STATES
	jmp	<EndCommand

; --- MPP switches. The MPP register cannot be read back, so its value is kept in X memory.
HcMppExposureOff
	bset	#HF2,x:<<HCR
	bclr	#MPP_EXPOSURE,x:<MppSetting
	jmp	<ApplyMpp
HcMppExposureOn
	bset	#HF2,x:<<HCR
	bset	#MPP_EXPOSURE,x:<MppSetting
	jmp	<ApplyMpp
HcMppClockingOff
	bset	#HF2,x:<<HCR
	bclr	#MPP_CLOCKING,x:<MppSetting
	jmp	<ApplyMpp
HcMppClockingOn
	bset	#HF2,x:<<HCR
	bset	#MPP_CLOCKING,x:<MppSetting
ApplyMpp
	move	x:<MppSetting,x0
	movep	x0,y:<<MPP
	jmp	<EndCommand

; --- hcBeginList: take list entries up to and including opEnd and keep them for
; hcRunList. A list longer than the buffer is taken to its end but not kept. A PC that
; gave up half way through a list (a time-out) starts its next list with a new command
; 28: the half list is then dropped, never run, and the new command taken.
HcBeginList
	bset	#HF2,x:<<HCR
	bclr	#LIST_TOO_LONG,x:<ListState
	move	#ListBase,r0
	move	#>$ff,x1		; opcode mask
	move	#>1,x0
	move	#>ListCapacity,y0
	clr	b			; entries kept
ReceiveEntry
	jset	#HCP,x:<<HSR,ListAbandoned	; checked first: words after it are the new list's
	jclr	#HRDF,x:<<HSR,ReceiveEntry
	movep	x:<<HRX,a
	cmp	y0,b
	jge	<EntryDropped
	move	a1,x:(r0)+
	add	x0,b
	jmp	<CheckForEnd
EntryDropped
	bset	#LIST_TOO_LONG,x:<ListState
CheckForEnd
	and	x1,a
	jne	<ReceiveEntry
	jmp	<EndCommand
ListAbandoned
	move	#ListBase,r0
	clr	a
	move	a1,x:(r0)		; an opEnd: nothing of the half list runs
	jmp	<EndCommand

; --- hcRunList: execute the kept list. While it runs, r0 points at the next entry, r4 at
; the first free word of the repeat stack, r1 at the dispatch table and x1 holds $ff.
HcRunList
	bset	#HF2,x:<<HCR
	jset	#LIST_TOO_LONG,x:<ListState,EndCommand
	bclr	#PIXELS_PUSHED,x:<ListState
	move	#ListBase,r0
	move	#RepeatStack,r4
	move	#OpTable,r1
	move	#>$ff,x1
RunEntry
	move	x:(r0)+,a		; parameter in bits 23-8, opcode in bits 7-0
	clr	b
	move	a1,b1			; b2 stays 0: an entry with bit 23 set is no negative opcode
	and	x1,b			; b = opcode
	jeq	<ListEnded
	move	#>OP_COUNT,y0
	cmp	y0,b
	jge	<RunEntry		; an opcode without a table slot is skipped
	rep	#8
	lsr	a			; a1 = parameter
	move	b1,n1
	move	a1,x0			; handlers take the parameter in x0
	jsr	(r1+n1)
	jmp	<RunEntry

; The list has ended. After a readout, HF3 tells the PC to drain the FIFO's tail; HF2
; stays set until the card's FIFO is empty, so the PC sees the controller idle only once
; it has the whole frame. A PC that never reads the frame starts its next list with a host
; command (and then resets the FIFO), so host commands are let in during this wait: each
; runs nested and completes before the wait goes on. When this handler finally clears the
; flags, nothing else is in progress.
ListEnded
	jclr	#PIXELS_PUSHED,x:<ListState,EndCommand
	bset	#HF3,x:<<HCR
	andi	#$fc,mr			; let host commands in
	jclr	#FIFO_EMPTY,y:<<CARD_STATUS,*
	jmp	<EndCommand

; Dispatch table, one slot per opcode: each slot jumps to the opcode's handler, which
; takes its parameter in x0 and returns with rts.
OpTable
	jmp	<OpIgnored		; 0 opEnd (handled by the run loop)
	jmp	<OpRepeat		; 1
	jmp	<OpEndRepeat		; 2
	jmp	<OpClear		; 3
	jmp	<OpExposureCount	; 4
	jmp	<OpExpose		; 5
	jmp	<OpShutterOpen		; 6
	jmp	<OpShutterClose		; 7
	jmp	<OpIgnored		; 8 frame-transfer readout: not offered
	jmp	<OpIgnored		; 9 frame-transfer readout: not offered
	jmp	<OpParallelDiscard	; 10
	jmp	<OpParallelBin		; 11
	jmp	<OpSerialDiscard	; 12
	jmp	<OpSerialBinning	; 13
	jmp	<OpSerialRead		; 14
	jmp	<OpReadoutSpeed		; 15
	jmp	<OpPreampOn		; 16
	jmp	<OpPreampOff		; 17
	jmp	<OpIgnored		; 18
	jmp	<OpIgnored		; 19
	jmp	<OpIgnored		; 20
	jmp	<OpIgnored		; 21
	jmp	<OpIgnored		; 22
	jmp	<OpPreflash		; 23

OpIgnored
	rts

; opRepeat count: run the block up to the matching opEndRepeat count times. The block
; starts at the entry r0 now points at. A count of 0 skips the block.
OpRepeat
	move	x0,a
	tst	a
	jeq	<SkipBlock
	move	r0,y:(r4)+
	move	x0,y:(r4)+
	rts

; Skip to just past the opEndRepeat that closes the block, counting nested blocks. An
; opEnd met on the way is left as the next entry, so the list ends there.
SkipBlock
	move	#>1,a			; open blocks
	move	#>1,y1
SkipEntry
	clr	b
	move	x:(r0)+,b1		; b2 stays 0, as in the run loop
	and	x1,b
	jeq	<SkipHitEnd
	move	#>OP_REPEAT,y0
	cmp	y0,b
	jne	<SkipNotRepeat
	add	y1,a
	jmp	<SkipEntry
SkipNotRepeat
	move	#>OP_END_REPEAT,y0
	cmp	y0,b
	jne	<SkipEntry
	sub	y1,a
	jne	<SkipEntry
	rts
SkipHitEnd
	move	(r0)-
	rts

; opEndRepeat: one more pass of the innermost open block, or close it. Without an open
; block it does nothing.
OpEndRepeat
	move	r4,b
	move	#>RepeatStack,y1
	cmp	y1,b
	jeq	<OpIgnored
	move	(r4)-			; r4 -> passes left
	move	#>1,y1
	move	y:(r4),a
	sub	y1,a
	jeq	<BlockDone
	move	a1,y:(r4)-		; r4 -> block start
	nop
	move	y:(r4)+,r0		; back to the block's first entry
	move	(r4)+
	rts
BlockDone
	move	(r4)-			; drop the block
	rts

OpClear
	movep	x0,y:<<CCD_CLEAR
	rts

OpExposureCount
	move	x0,x:<ExposureCount
	rts

; opExpose scale: integrate for ExposureCount x scale milliseconds, as scale timer waits
; of ExposureCount ms each (the product can exceed the timer's 24 bits).
OpExpose
	move	x0,a
	tst	a
	jeq	<OpIgnored		; a DO with count 0 would run 65536 times
	move	x:<ExposureCount,y0
	do	x0,ExposeDone
	movep	y0,y:<<TIMER_MS
ExposeDone
	rts

OpShutterOpen
	movep	#1,y:SHUTTER
	move	x:<ShutterOpenDelay,x0
	movep	x0,y:<<TIMER_MS		; until the blades are fully open
	rts

OpShutterClose
	movep	#0,y:SHUTTER
	move	x:<ShutterCloseDelay,x0
	movep	x0,y:<<TIMER_MS		; until the blades are fully closed
	rts

OpParallelDiscard
	movep	x0,y:<<PCLK_DUMP
	rts

OpParallelBin
	movep	x0,y:<<PCLK_SHIFT
	rts

OpSerialDiscard
	movep	x0,y:<<SCLK_DISCARD
	rts

OpSerialBinning
	movep	x0,y:<<SCLK_BIN
	rts

; opSerialRead count: convert count binned pixels and push each into the FIFO. The
; converter read stalls until the pixel is ready, so the loop needs no timing of its own.
OpSerialRead
	move	x0,a
	tst	a
	jeq	<OpIgnored		; a DO with count 0 would run 65536 times
	bset	#PIXELS_PUSHED,x:<ListState
	do	x0,SerialReadDone
	movep	y:<<ADC_READ,y0
	movep	y0,y:<<FIFO_DATA
SerialReadDone
	rts

OpReadoutSpeed
	movep	x0,y:<<VIDEO_SPEED
	rts

OpPreampOn
	movep	#1,y:PREAMP
	move	x:<PreampOnDelay,x0
	movep	x0,y:<<TIMER_MS		; until the video chain has settled
	rts

OpPreampOff
	movep	#0,y:PREAMP
	rts

; opPreflash delay: light the CCD for delay milliseconds.
OpPreflash
	movep	#1,y:PREFLASH
	movep	x0,y:<<TIMER_MS
	movep	#0,y:PREFLASH
	rts

; The words between the end of the code and AdcModeWord are zero (NOP) padding, so that
; each image has the length the driver expects. The last two words are padding too: the
; boot may end without them (see DropBootWords).
	org	p:AdcModeWord
	dc	ADC_BITS
	dc	0
	dc	0
