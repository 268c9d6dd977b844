; Every way the core reaches the I/O pages through a decode-time handler: MOVEP with a register,
; with X/Y memory and with P memory, both directions, both pages (the core's own registers and
; the board's), the bit instructions and the bit-test jumps, under BCR's wait states and without,
; and the firmware's readout loop. Run by IoHandlersTest on a board with and without handlers
; of its own.
	org	p:$0000
	move	#$20,r0
	move	#>$123456,x0
	move	#>$00abcd,x1
	move	#>$654321,y1
	movep	y:<<$ffc7,y0		; board Y, into the data ALU inputs
	movep	y:<<$ffc7,x1
	movep	y0,y:<<$ffca		; and out of them
	movep	x1,y:<<$ffc2
	movep	y:<<$ffc3,a		; any register, through its code
	movep	a,y:<<$ffc4
	movep	r0,y:<<$ffc5
	movep	y:<<$ffc6,n3
	movep	x:<<$ffe4,x0		; board X (port B data)
	movep	y1,x:<<$ffe5
	movep	x:<<$ffe9,y0		; the core's own: HSR, HCR
	movep	#$10,x:<<$ffe8
	movep	x:<<$ffe8,b
	movep	y:<<$ffc5,x:$1000	; external RAM and the board: two port A accesses
	movep	x:$1000,y:<<$ffc6
	movep	y:<<$ffc5,x:(r0)+	; on-chip RAM
	movep	y:(r0)-,y:<<$ffc3
	movep	#$345678,y:<<$ffc9	; immediate
	movep	y:<<$ffc8,p:$1800	; P memory, external
	movep	p:$1800,y:<<$ffcb
	movep	x:<<$ffe4,p:$1801
	bset	#3,y:<<$ffcb		; bit instructions: read, then write
	bclr	#0,y:<<$ffcb
	bchg	#5,x:<<$ffe4
	btst	#5,y:<<$ffcc
	bset	#4,x:<<$ffe8
	jclr	#2,y:<<$ffd1,skip1	; bit-test jumps, taken and not
	nop
skip1	jset	#2,y:<<$ffd1,skip2
	nop
skip2	jsclr	#1,x:<<$ffe4,service
	movep	#0,x:<<$fffe		; BCR: no wait states from here on
	movep	y:<<$ffc7,y0
	movep	y0,y:<<$ffca
	do	#5,readout		; the firmware's readout loop
	movep	y:<<$ffc7,y0
	movep	y0,y:<<$ffca
readout
	do	#3,bits			; a bit instruction ends the loop
	nop
	bchg	#1,y:<<$ffcd
bits
	stop
service	movep	y:<<$ffd0,x0
	rts
